#include <png.h>
int main() { return 0; }
