// The updater's process entry; the command line is ignored.

#include "updater/update_wizard_window.h"

int main() {
    updater::run_updater();
}
