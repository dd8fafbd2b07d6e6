#include "lib/run_shell.h"
#include "oriel/core/fatal.h"

int main() {
    try {
        pelmarin::run_shell();
    } catch (const oriel::FatalError&) {
        // The report was written when the error was raised.
    }
    return oriel::fatal_exit_code;
}
