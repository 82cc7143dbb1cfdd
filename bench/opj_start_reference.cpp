// The least a program that decodes JPEG-2000 costs to start: it links OpenJPEG alone (and the C++
// runtime) and ends at once, as the decoding child does with a request it does not take.
#include <openjpeg.h>

#include <cstring>

// 2, as the child ends on a request it does not take.
int main(int argc, char**) { return argc > 1 && std::strlen(opj_version()) == 0 ? 1 : 2; }
