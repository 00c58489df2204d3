// The main program's process entry; the command line is ignored.

#include "downloader/main_window.h"

int main() {
    downloader::run_main_program();
}
