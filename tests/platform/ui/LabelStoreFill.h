#pragma once

#include <QtGlobal>
#include <span>

namespace zorv {
class Label;
}

namespace zorv::test {

// One way to fill the store that labels share past its bound: `texts`
// different texts of `length` characters fed through one label, wrapped or
// on one line, each laid out, inked and drawn.
struct StoreFill {
    const char* what;
    qsizetype length;
    int texts;
    bool wrapped;

    // Sets `label` up for the fill and shows it one text of its own first:
    // glyphs and shapes are cached on first use, so only the store grows
    // after.
    void prime(Label& label) const;
    // Feeds the texts through `label`, then leaves it empty.
    void feed(Label& label) const;
};

// Short texts and long ones, wrapped and on one line: each fills the store
// many times over.
std::span<const StoreFill> storeFills();

} // namespace zorv::test
