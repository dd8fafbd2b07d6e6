"""The command bridge as pages see it: `greet` and its failure texts, the access check for
local and remote pages, and calls that race with navigations."""

import json
import urllib.parse
import unittest

from harness import (E2ETestCase, SharedProgramTestCase, TEST_PAGES_BUILT, TEST_PAGES_MISSING,
                     needs_program, report_script, wait_for_loading_page)

TITLE = "Vornhale Pelmarin"


def greeting(name):
    return "Hello, " + name + "! You've been greeted from C++!"


def invalid_name(reason):
    return "invalid args `name` for command `greet`: " + reason


MISSING = invalid_name("command greet missing required key name")
BYTES = invalid_name("command greet expected a value for key name but the IPC call used a bytes payload")


def wrong_type(description):
    return invalid_name("invalid type: " + description + ", expected a borrowed string")


def refused(command):
    return "Command " + command + " not allowed by ACL"


def resolved(value):
    return {"state": "resolved", "type": "string", "value": value}


def rejected(text):
    # Failures reach the page as plain strings, never as error objects.
    return {"state": "rejected", "type": "string", "value": text}


# Script that runs the calls of a case table in order and reports how each ended.
RUN_CASES = """
const invoke = window.__ORIEL__.core.invoke;
const outcome = (promise) => promise.then(
  (value) => ({state: 'resolved', type: typeof value, value}),
  (value) => ({state: 'rejected', type: typeof value, value: typeof value === 'string' ? value : String(value)}));
(async () => {
  const results = {};
  for (const [label, call] of CASES) {
    try {
      results[label] = await outcome(call());
    } catch (error) {
      results[label] = {state: 'threw', type: typeof error, value: String(error)};
    }
  }
  report(results);
})();
"""


def case_script(cases):
    """The page-script table of `cases`: (label, script expression that makes the call)."""
    rows = ",\n".join("[%s, () => %s]" % (json.dumps(label), call) for label, call, _ in cases)
    return "const CASES = [\n" + rows + "\n];\n" + RUN_CASES


# (label, the call as page script, the outcome)
GREET_CASES = [
    ("World", "invoke('greet', {name: 'World'})", resolved(greeting("World"))),
    ("empty name", "invoke('greet', {name: ''})", resolved(greeting(""))),
    ("quotes, backslashes, line breaks, non-Latin letters",
     "invoke('greet', {name: 'it\\'s \"q\" \\\\ \\n\\r\\t é 日本語 Ελληνικά 🎉 \\u2028'})",
     resolved(greeting("it's \"q\" \\ \n\r\t é 日本語 Ελληνικά 🎉 \u2028"))),
    ("half a surrogate pair", "invoke('greet', {name: 'a\\ud800b\\udc00'})",
     resolved(greeting("a\ufffdb\ufffd"))),
    ("arguments nested too deep",
     "invoke('greet', {name: 'x', more: JSON.parse('['.repeat(300) + ']'.repeat(300))})",
     rejected("the message nests deeper than 256 levels")),
    ("no arguments", "invoke('greet')", rejected(MISSING)),
    ("empty object", "invoke('greet', {})", rejected(MISSING)),
    ("name undefined", "invoke('greet', {name: undefined})", rejected(MISSING)),
    ("arguments null", "invoke('greet', null)", rejected(MISSING)),
    ("arguments a string", "invoke('greet', 'World')", rejected(MISSING)),
    ("name null", "invoke('greet', {name: null})", rejected(wrong_type("null"))),
    ("name 42", "invoke('greet', {name: 42})", rejected(wrong_type("integer `42`"))),
    ("name -7", "invoke('greet', {name: -7})", rejected(wrong_type("integer `-7`"))),
    ("name 1.5", "invoke('greet', {name: 1.5})", rejected(wrong_type("floating point `1.5`"))),
    ("name true", "invoke('greet', {name: true})", rejected(wrong_type("boolean `true`"))),
    ("name false", "invoke('greet', {name: false})", rejected(wrong_type("boolean `false`"))),
    ("name an array", "invoke('greet', {name: ['a']})", rejected(wrong_type("sequence"))),
    ("name an object", "invoke('greet', {name: {first: 'a'}})", rejected(wrong_type("map"))),
    ("extra members", "invoke('greet', {name: 'X', extra: 1, more: [null, {a: 'b'}]})",
     resolved(greeting("X"))),
    # The replacements of the JSON form apply at every level.
    ("Map as the arguments", "invoke('greet', new Map([['name', 'M']]))", resolved(greeting("M"))),
    ("Map as the name", "invoke('greet', {name: new Map([['a', 1]])})", rejected(wrong_type("map"))),
    ("Uint8Array as the name", "invoke('greet', {name: new Uint8Array([1, 2])})",
     rejected(wrong_type("sequence"))),
    ("ArrayBuffer as the name", "invoke('greet', {name: new Uint8Array([1]).buffer})",
     rejected(wrong_type("sequence"))),
    ("serialisation hook on a class",
     "invoke('greet', new (class { __ORIEL_SERIALIZE__() { return {name: 'H'}; } })())",
     resolved(greeting("H"))),
    ("serialisation hook inside the arguments",
     "invoke('greet', {name: {__ORIEL_SERIALIZE__: () => 'inner'}})", resolved(greeting("inner"))),
    ("hook name offered by the page API",
     "invoke('greet', {[window.__ORIEL__.core.SERIALIZE_TO_IPC]: () => ({name: 'api'})})",
     resolved(greeting("api"))),
    # Raw bytes: an ArrayBuffer, a view on one or an array as the whole arguments.
    ("Uint8Array as the arguments", "invoke('greet', new Uint8Array([110, 97, 109, 101]))", rejected(BYTES)),
    ("ArrayBuffer as the arguments", "invoke('greet', new ArrayBuffer(4))", rejected(BYTES)),
    ("DataView as the arguments", "invoke('greet', new DataView(new ArrayBuffer(2)))", rejected(BYTES)),
    ("array as the arguments", "invoke('greet', [1, 2, 3])", rejected(BYTES)),
    ("empty Uint8Array as the arguments", "invoke('greet', new Uint8Array(0))", rejected(BYTES)),
    # Names are matched exactly.
    ("Greet", "invoke('Greet', {name: 'World'})", rejected("Command Greet not found")),
    ("greet and a blank", "invoke('greet ', {name: 'World'})", rejected("Command greet  not found")),
    ("empty command name", "invoke('', {name: 'World'})", rejected("Command  not found")),
    # Options: headers as an object, as pairs and as a Headers object.
    ("headers object", "invoke('greet', {name: 'h1'}, {headers: {'X-Test': 'one'}})", resolved(greeting("h1"))),
    ("header pairs", "invoke('greet', {name: 'h2'}, {headers: [['X-Test', 'two']]})", resolved(greeting("h2"))),
    ("Headers", "invoke('greet', {name: 'h3'}, {headers: new Headers({'X-Test': 'three'})})",
     resolved(greeting("h3"))),
    ("internal invoke", "window.__ORIEL_INTERNALS__.invoke('greet', {name: 'internal'})",
     resolved(greeting("internal"))),
]

# Module commands, all refused on a remote page, allowed ones included.
MODULE_CASES = [
    (command, "invoke(%s, {})" % json.dumps(command), rejected(refused(command)))
    for command in [
        "plugin:window|title",
        "plugin:window|set_title",
        "plugin:app|version",
        "plugin:opener|open_url",
        "plugin:opener|open_path",
        "plugin:opener|reveal_item_in_dir",
        "plugin:opener",
        "plugin:window|Title",
        "plugin:window|title|extra",
        "plugin:nonexistent|anything",
        "plugin:",
    ]
]


class RemotePageBridgeTest(SharedProgramTestCase):
    """One page at the startup address (a remote origin) makes every call; each test checks
    its share of the outcomes."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        internals = """
          const internals = window.__ORIEL_INTERNALS__;
          const pattern = internals && internals.pattern;
          const core = window.__ORIEL__.core;
          try { window.__ORIEL__.core = {invoke: () => Promise.resolve('replaced')}; } catch (e) {}
          const coreKept = window.__ORIEL__.core === core && Object.isFrozen(core);
          if (!coreKept) window.__ORIEL__.core = core;
          report({internals: {
            coreKept,
            transportReachable: typeof window.__oriel_post,
            invoke: typeof (internals && internals.invoke),
            pattern: pattern, patternFrozen: Object.isFrozen(pattern), internalsFrozen: Object.isFrozen(internals),
            globalApi: typeof window.__ORIEL__.core.invoke,
          }});
        """
        cls.web.page("/", "<!doctype html><meta charset=utf-8>" + report_script(cls.web.origin) +
                     "<script>" + internals + "</script>" +
                     "<script>" + case_script(GREET_CASES + MODULE_CASES) + "</script>")
        cls.start_shared(env={"STARTUP_URL": cls.web.origin + "/"})
        cls.reports = [cls.web.next_report(), cls.web.next_report()]
        cls.internals = next(r["internals"] for r in cls.reports if "internals" in r)
        cls.results = next(r for r in cls.reports if "internals" not in r)

    def check(self, cases):
        for label, _, expected in cases:
            with self.subTest(label):
                self.assertEqual(self.results.get(label), expected)

    def test_greet_answers_and_argument_failures(self):
        self.check(GREET_CASES)

    def test_module_commands_are_refused(self):
        self.check(MODULE_CASES)

    def test_bridge_internals_are_out_of_the_page_reach(self):
        self.assertEqual(self.internals, {
            "transportReachable": "undefined", "invoke": "function",
            "pattern": {"pattern": "brownfield"}, "patternFrozen": True, "internalsFrozen": True,
            "globalApi": "function", "coreKept": True})


class NavigationRaceTest(E2ETestCase):
    def test_remote_calls_made_while_navigating_to_the_own_origin_stay_remote(self):
        # The page keeps calls in flight, then sends the window to the application's own
        # origin and goes on calling until it is replaced. Every answer that reaches it must
        # be the refusal a remote page gets; a call classified by the address the web view is
        # heading for would come back "plugin window not found" instead.
        self.web.page("/racer", "<!doctype html><meta charset=utf-8><script>" + """
          const origin = %s;
          const invoke = window.__ORIEL__.core.invoke;
          // How many answers of each kind arrived, for calls made before and after the
          // navigation began. Sent as a whole now and then and when the page goes away, in
          // beacons small enough for the engine to take them all.
          const counts = {};
          let navigating = false, answered = 0;
          const send = (final) => navigator.sendBeacon(origin + '/report', JSON.stringify({final, counts}));
          addEventListener('pagehide', () => send(true));
          const call = () => {
            const when = navigating ? 'made while navigating' : 'made before';
            const settle = (state) => (value) => {
              const kind = `${state}: ${value} (${when})`;
              counts[kind] = (counts[kind] || 0) + 1;
              if (++answered %% 500 === 0) send(false);
              if (answered === 300 && !navigating) {
                navigating = true;
                location.href = 'oriel://localhost/';
                // A burst right behind the navigation, so that calls reach the host while the
                // web view is already on its way to the new address.
                for (let i = 0; i < 2000; i++) call();
              }
              call();
            };
            invoke('plugin:window|title').then(settle('resolved'), settle('rejected'));
          };
          for (let i = 0; i < 20; i++) call();
        """ % json.dumps(self.web.origin) + "</script>")
        self.start(env={"STARTUP_URL": self.web.origin + "/racer"})
        window = self.xserver.find_window(TITLE)

        while not (report := self.web.next_report())["final"]:
            pass
        # The window did arrive at the own origin's loading page.
        wait_for_loading_page(self, window, "after-race")

        counts = report["counts"]
        refusal = "rejected: " + refused("plugin:window|title")
        self.assertEqual(set(counts) - {refusal + " (made before)", refusal + " (made while navigating)"}, set(),
                         counts)
        self.assertIn(refusal + " (made while navigating)", counts,
                      "no answer to a call made after the navigation began reached the page")

    def test_answers_for_a_replaced_page_are_dropped_and_the_next_page_works(self):
        # The first page leaves two thousand calls unanswered behind it; the page that
        # replaces it, on the same origin and so in the same document slot, must get only its
        # own answers.
        self.web.page("/flood", "<!doctype html><script>"
                      "for (let i = 0; i < 2000; i++) window.__ORIEL__.core.invoke('greet', {name: 'old ' + i});"
                      "location.href = '/after';</script>")
        self.web.page("/after", "<!doctype html><meta charset=utf-8>" + report_script(self.web.origin) + """<script>
          const invoke = window.__ORIEL__.core.invoke;
          Promise.all(Array.from({length: 50}, (_, i) => invoke('greet', {name: 'new ' + i})
                                                          .catch((error) => 'rejected: ' + error)))
            .then((answers) => report(answers));
        </script>""")
        program = self.start(env={"STARTUP_URL": self.web.origin + "/flood"})

        self.assertEqual(self.web.next_report(), [greeting("new %d" % i) for i in range(50)])
        self.assertIsNone(program.process.poll(), "the program ended")


@needs_program(TEST_PAGES_BUILT, TEST_PAGES_MISSING)
class CallsOfOneTaskTest(E2ETestCase):
    """Calls made in one task travel together; each answer still reaches the document and the
    call that made it, whether it resolves or fails, when two documents call in the same task."""

    def test_each_call_of_a_shared_task_gets_its_own_answer(self):
        self.web.page("/inner", "<!doctype html><meta charset=utf-8><p>inner")
        self.web.page("/", "<!doctype html><meta charset=utf-8>" + report_script(self.web.origin) + """
            <iframe src="/inner"></iframe>
            <script>
              addEventListener('load', async () => {
                const cores = [window.__ORIEL__.core, frames[0].__ORIEL__.core];
                const calls = [];
                for (let i = 0; i < 300; i++) {
                  const core = cores[i % 2];
                  const call = i % 3 === 2
                    ? core.invoke('plugin:opener|open_url', {url: `https://example.invalid/${i}`})
                    : core.invoke('greet', {name: `n${i}`});
                  calls.push(call.then((value) => `resolved ${value}`, (error) => `rejected ${error}`));
                }
                report(await Promise.all(calls));
              });
            </script>""")
        self.start(env={"STARTUP_URL": self.web.origin + "/"})
        outcomes = self.web.next_report()
        expected = ["rejected " + refused("plugin:opener|open_url") if i % 3 == 2
                    else "resolved " + greeting(f"n{i}") for i in range(300)]
        self.assertEqual(outcomes, expected)


class FloodTest(E2ETestCase):
    """A page that makes more calls at once than a document may have waiting, or one call larger
    than the bridge takes: the calls past the bound fail at once with a text that says why, every
    other call gets its own answer, once, and the window goes on answering."""

    IN_FLIGHT = 10000
    TOO_MANY = ("too many calls of this page are waiting for their answers (10000); "
                "this one was not made")
    TOO_LARGE = "the call is larger than the bridge takes (4 MiB)"

    def test_calls_past_the_bounds_fail_at_once_and_the_rest_are_answered(self):
        extra = 500
        self.web.page("/", "<!doctype html><meta charset=utf-8>" + report_script(self.web.origin) + """
            <script>
              addEventListener('load', async () => {
                const invoke = window.__ORIEL__.core.invoke;
                const total = %d;
                const answers = new Uint32Array(total);
                const outcomes = {};
                const calls = [];
                for (let i = 0; i < total; i++)
                  calls.push(invoke('greet', {name: `n${i}`}).then(
                    (value) => { answers[i] += 1; return value === `Hello, n${i}! You've been greeted from C++!` ? 'greeted' : 'wrong'; },
                    (error) => { answers[i] += 1; return String(error); }));
                for (const outcome of await Promise.all(calls)) outcomes[outcome] = (outcomes[outcome] || 0) + 1;
                const large = await invoke('greet', {name: 'x'.repeat(5 << 20)}).then(
                  () => 'answered', (error) => String(error));
                const after = await invoke('greet', {name: 'after'});
                report({outcomes, twice: answers.filter((n) => n > 1).length,
                        lost: answers.filter((n) => n === 0).length, large, after});
              });
            </script>""" % (self.IN_FLIGHT + extra))
        self.start(env={"STARTUP_URL": self.web.origin + "/"})
        self.assertEqual(self.web.next_report(timeout=120), {
            "outcomes": {"greeted": self.IN_FLIGHT, self.TOO_MANY: extra},
            "twice": 0, "lost": 0, "large": self.TOO_LARGE, "after": greeting("after")})


    def test_large_calls_at_once_are_bounded_in_bytes(self):
        # Each just under the largest call; eight of them fill what a page may have waiting.
        self.web.page("/", "<!doctype html><meta charset=utf-8>" + report_script(self.web.origin) + """
            <script>
              addEventListener('load', async () => {
                const invoke = window.__ORIEL__.core.invoke;
                const name = 'x'.repeat((4 << 20) - 2048);
                const calls = [];
                for (let i = 0; i < 9; i++)
                  calls.push(invoke('greet', {name}).then((value) => value.length > name.length ? 'greeted' : 'wrong',
                                                          (error) => String(error)));
                report(await Promise.all(calls));
              });
            </script>""")
        self.start(env={"STARTUP_URL": self.web.origin + "/"})
        self.assertEqual(self.web.next_report(timeout=120), ["greeted"] * 8 + [
            "the calls of this page that wait for their answers hold too much (32 MiB); "
            "this one was not made"])


class InitialEmptyDocumentTest(E2ETestCase):
    def test_a_frames_initial_empty_document_holds_no_raw_entry_point(self):
        # A parent reaches its new frame's initial empty document at once, as its own: the
        # extension's raw entry point must never be found there, only the bridge, once its
        # script has taken the entry point in.
        self.web.page("/", "<!doctype html><meta charset=utf-8>" + report_script(self.web.origin) + """
            <body><script>
              addEventListener('load', async () => {
                const seen = {};
                const made = [];
                for (const [label, source] of [['no_source', null], ['about_blank', 'about:blank']]) {
                  const frame = document.createElement('iframe');
                  if (source) frame.src = source;
                  document.body.appendChild(frame);
                  made.push([label, frame]);
                  seen[label] = [typeof frame.contentWindow.__oriel_post,
                                 Object.getOwnPropertyNames(frame.contentWindow).includes('__oriel_post')];
                }
                await new Promise((done) => setTimeout(done, 0));
                // The round trip: the same frames, a task later, have the bridge.
                for (const [label, frame] of made)
                  seen[label].push(typeof frame.contentWindow.__oriel_post,
                                   typeof frame.contentWindow.__ORIEL__);
                report(seen);
              });
            </script>""")
        self.start(env={"STARTUP_URL": self.web.origin + "/"})
        self.assertEqual(self.web.next_report(),
                         {"no_source": ["undefined", False, "undefined", "object"],
                          "about_blank": ["undefined", False, "undefined", "object"]})


class LocalPageBridgeTest(E2ETestCase):
    """A test page of the application's own origin, with a frame from the test server inside."""

    LOCAL_CASES = [
        # The shell's own modules are granted: past the check, they answer.
        ("plugin:window|title", {}, resolved("Vornhale Pelmarin")),
        ("plugin:app|version", {}, resolved("0.1.0")),
        ("plugin:window|set_title", {"title": "x"}, rejected(refused("plugin:window|set_title"))),
        ("plugin:opener|open_path", {"path": "/"}, rejected(refused("plugin:opener|open_path"))),
        ("plugin:window|Title", {}, rejected(refused("plugin:window|Title"))),
        ("plugin:window|title|extra", {}, rejected(refused("plugin:window|title|extra"))),
        ("plugin:opener", {}, rejected(refused("plugin:opener"))),
        ("greet", {"name": "local"}, resolved(greeting("local"))),
        ("greet", {"name": 42}, rejected(wrong_type("integer `42`"))),
    ]

    def test_local_page_passes_the_check_and_a_frame_of_another_origin_does_not(self):
        self.web.page("/frame", "<!doctype html><meta charset=utf-8>" + report_script(self.web.origin) +
                      "<script>" + case_script([
                          ("title", "invoke('plugin:window|title', {})", None),
                          ("greet", "invoke('greet', {name: 'frame'})", None),
                      ]) + "</script>")
        query = urllib.parse.urlencode({
            "port": self.web.port,
            "calls": json.dumps([[command, args] for command, args, _ in self.LOCAL_CASES])})
        self.start(env={"STARTUP_URL": "oriel://localhost/e2e/bridge.html?" + query}, test_pages=True)

        local = self.web.next_report()
        self.assertEqual(local["page"], "local")
        for (command, args, expected), outcome in zip(self.LOCAL_CASES, local["results"]):
            with self.subTest(command=command, args=args):
                self.assertEqual(outcome, expected)

        frame = self.web.next_report()
        with self.subTest("frame of another origin inside the local page"):
            self.assertEqual(frame, {"title": rejected(refused("plugin:window|title")),
                                     "greet": resolved(greeting("frame"))})


# Page script that replaces the built-ins a bridge might use (array, map and function methods,
# index setters on the array and object prototypes, the JSON functions), makes calls while
# they are in place, then puts them back and reports every value they saw that carries
# something like the invocation key.
PATCHING_PAGE = """
(async () => {
  const apply = Reflect.apply, define = Object.defineProperty, describe = Object.getOwnPropertyDescriptor;
  const test = RegExp.prototype.test, includes = String.prototype.includes, slice = String.prototype.slice;
  const keyLike = /[0-9a-f]{32}/;
  const seen = Object.create(null);
  let count = 0, calls = 0;
  const note = (value) => {
    calls++;
    if (typeof value === 'string' && (apply(includes, value, ['"key"']) || apply(test, keyLike, [value])))
      seen[count++] = apply(slice, value, [0, 80]);
  };
  const targets = [
    [Array.prototype, ['push', 'shift', 'unshift', 'pop', 'splice', 'slice', 'concat', 'join', 'indexOf',
                       'includes', 'map', 'forEach', 'filter', 'reduce']],
    [Map.prototype, ['get', 'set', 'has', 'delete']],
    [Function.prototype, ['call', 'apply', 'bind']],
    [Reflect, ['apply']],
    [JSON, ['stringify', 'parse']],
    [String.prototype, ['concat', 'replace', 'slice', 'split']],
  ];
  const saved = [];
  for (const [object, names] of targets)
    for (const name of names) saved.push([object, name, describe(object, name)]);
  for (let i = 0; i < 8; i++) {
    saved.push([Array.prototype, String(i), undefined]);
    saved.push([Object.prototype, String(i), undefined]);
  }
  const install = () => {
    for (let i = 0; i < saved.length; i++) {
      const [object, name, descriptor] = saved[i];
      if (descriptor) {
        const original = descriptor.value;
        define(object, name, {configurable: true, writable: true, value: function (...args) {
          note(this);
          for (let j = 0; j < args.length; j++) note(args[j]);
          return apply(original, this, args);
        }});
      } else {
        define(object, name, {configurable: true, get() { return undefined; }, set(value) {
          note(value);
          define(this, name, {value, writable: true, enumerable: true, configurable: true});
        }});
      }
    }
  };
  const restore = () => {
    for (let i = 0; i < saved.length; i++) {
      const [object, name, descriptor] = saved[i];
      if (descriptor) define(object, name, descriptor);
      else delete object[name];
    }
  };
  const invoke = window.__ORIEL__.core.invoke;
  const outcomes = {};
  install();
  // The replacements are in place: a push of the page's own goes through one.
  [].push('probe');
  const live = calls > 0;
  try {
    outcomes.greet = await invoke('greet', {name: 'patched'}).then((v) => 'resolved: ' + v, (e) => 'rejected: ' + e);
    outcomes.module = await invoke('plugin:opener|open_url', {url: 'https://example.com/'})
      .then((v) => 'resolved: ' + v, (e) => 'rejected: ' + e);
  } finally {
    restore();
  }
  const found = [];
  for (let i = 0; i < count; i++) found.push(seen[i]);
  report({outcomes, found, live});
})();
"""


class PatchedBuiltinsTest(E2ETestCase):
    def test_page_that_patches_built_ins_never_sees_the_key(self):
        self.web.page("/", "<!doctype html><meta charset=utf-8>" + report_script(self.web.origin) +
                      "<script>" + PATCHING_PAGE + "</script>")
        self.start(env={"STARTUP_URL": self.web.origin + "/"})
        report = self.web.next_report()
        self.assertEqual(report["outcomes"], {
            "greet": "resolved: " + greeting("patched"),
            "module": "rejected: " + refused("plugin:opener|open_url")})
        self.assertTrue(report["live"], "the replaced built-ins were not in place")
        self.assertEqual(report["found"], [])


@needs_program(TEST_PAGES_BUILT, TEST_PAGES_MISSING)
class FramedLocalPageTest(E2ETestCase):
    """A local page counts as local only when every frame above it is local too: framed by a
    remote page, or sandboxed (an opaque origin), it gets only what remote pages get."""

    CALLS = [
        ("plugin:window|title", {}),
        ("plugin:app|version", {}),
        ("plugin:opener|open_url", {"url": "ftp://example.com/"}),
        ("greet", {"name": "framed"}),
    ]
    REMOTE_RESULTS = [rejected(refused("plugin:window|title")), rejected(refused("plugin:app|version")),
                      rejected(refused("plugin:opener|open_url")), resolved(greeting("framed"))]

    def local_page(self, which, **more):
        query = urllib.parse.urlencode({"port": self.web.port, "which": which,
                                        "calls": json.dumps([list(call) for call in self.CALLS]), **more})
        return "oriel://localhost/e2e/bridge.html?" + query

    def reports(self, count):
        reports = {}
        for _ in range(count):
            report = self.web.next_report()
            reports[report.get("which")] = report["results"]
        return reports

    def test_remote_page_framing_local_pages_gets_refusals(self):
        self.web.page("/frame", "<!doctype html>")
        self.web.page("/", "<!doctype html><meta charset=utf-8>"
                      f'<iframe src="{self.local_page("plain")}"></iframe>'
                      f'<iframe sandbox="allow-scripts" src="{self.local_page("sandboxed")}"></iframe>'
                      f'<iframe sandbox="allow-scripts allow-same-origin" src="{self.local_page("same origin")}"></iframe>')
        self.start(env={"STARTUP_URL": self.web.origin + "/"}, test_pages=True)
        reports = self.reports(3)
        for which in ("plain", "sandboxed", "same origin"):
            with self.subTest(which):
                self.assertEqual(reports.get(which), self.REMOTE_RESULTS)

    def test_sandboxed_frame_of_a_local_page_gets_refusals(self):
        self.start(env={"STARTUP_URL": self.local_page("outer", nest="sandboxed")}, test_pages=True)
        reports = self.reports(2)
        self.assertEqual(reports.get("outer"), [
            resolved("Vornhale Pelmarin"), resolved("0.1.0"),
            rejected("Not allowed to open url ftp://example.com/"), resolved(greeting("framed"))])
        self.assertEqual(reports.get("sandboxed inner"), self.REMOTE_RESULTS)


if __name__ == "__main__":
    unittest.main()
