// ThreadSanitizer builds of the window tests: races reported inside the
// desktop libraries, which are not built with ThreadSanitizer (GLib's slice
// allocator and thread pool, the font-matching threads of Pango and
// fontconfig, cairo), are suppressed. The layer's own threads and locks are
// instrumented and not suppressed.

#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions() {
    return "race:libglib-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libfontconfig.so\n"
           "race:libpangoft2-1.0.so\n"
           "race:libcairo.so\n";
}
#endif
