// A library that loads but offers no DllGetClassObject.
extern "C" __attribute__((visibility("default"))) int NotAControl() { return 1; }
