#include "lib/run_shell.h"
#include "oriel/core/fatal.h"

int main() {
    return oriel::run_entry_point([] { pelmarin::run_shell(); });
}
