#pragma once
// Large blocks (a huge D-Bus message refused at once, a big file read) go back
// to the system when they are freed, so that one burst does not keep the
// program's memory up for the rest of its life.
namespace tilewick {

// Once, at the start of main.
void releaseLargeBlocksWhenFreed();
// Gives the system back the free pages inside the heap, after a burst of small
// blocks (a large file parsed and dropped at start).
void returnFreedMemory();

}  // namespace tilewick
