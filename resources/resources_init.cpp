// The resource library needs one translation unit of its own; the resources themselves are
// registered by the object library that qt_add_resources attaches to it.
namespace tavross_resources {
int kLinked = 1;
}
