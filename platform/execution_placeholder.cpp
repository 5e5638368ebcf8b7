// Keeps the library non-empty until the execution primitives land.
namespace tilewick {
int platformLibraryAnchor() { return 0; }
}  // namespace tilewick
