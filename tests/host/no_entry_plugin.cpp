// A loadable module that lacks the plug-in entry point.
extern "C" int lindecTestUnrelatedSymbol() {
  return 7;
}
