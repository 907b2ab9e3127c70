// Checks that measure the heap as the C library keeps it. A sanitizer's
// allocator keeps a heap of its own that these figures never see, so they
// are built and run without the sanitizers only.
#include "platform/ui/Label.h"
#include "platform/ui/LabelStoreFill.h"

#include <gtest/gtest.h>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#error "the heap checks measure the C library's heap, which a sanitizer's allocator bypasses"
#endif

using namespace zorv;

namespace {

size_t heapInUse() {
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

} // namespace

// Texts fed through labels, short and long, wrapped or on one line, fill the
// store the labels share past its bound with their lines and their ink: the
// memory the heap then holds stays within the bound (an eighth more for the
// allocator's own share), however long each text is, whatever the store
// counts itself.
TEST(Label, TheSharedStoreHoldsNoMoreMemoryThanItsBound) {
    for (const test::StoreFill& fill : test::storeFills()) {
        SCOPED_TRACE(fill.what);
        Label label;
        fill.prime(label);
        const size_t before = heapInUse();
        fill.feed(label);
        const size_t after = heapInUse();
        EXPECT_LE(after, before + Label::laidBytesKept + Label::laidBytesKept / 8)
            << "grew by " << (after - before) << " bytes";
    }
}
