// The program each core layer is linked into on its own (src/CMakeLists.txt):
// it only has to link.
int main() { return 0; }
