// Qt Multimedia's PulseAudio service keeps the context of a failed connection (no sound server on
// a test machine) for the life of the process; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }
