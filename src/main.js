const invoke = window.__ORIEL__.core.invoke;

let greetInputEl;
let greetMsgEl;

async function greet() {
  greetMsgEl.textContent = await invoke("greet", { name: greetInputEl.value });
}

window.addEventListener("DOMContentLoaded", () => {
  greetInputEl = document.querySelector("#greet-input");
  greetMsgEl = document.querySelector("#greet-msg");
  // The loading page itself has no greeting form; pages that add one get the wiring, and
  // without one the script must not fail.
  const greetForm = document.querySelector("#greet-form");
  if (greetForm) {
    greetForm.addEventListener("submit", (event) => {
      event.preventDefault();
      greet();
    });
  }
});
