/*
 * Hands out cells by identifier, reusing waiting ones before calling the factory. A property
 * stamped on each new cell leads it back to its own list when it is recycled.
 */
#include "platform/ui/CellRegistry.h"

#include "platform/foundation/Log.h"

namespace zorv {

namespace {
constexpr const char* identifierProperty = "reuseIdentifier";
}

void CellRegistry::registerCell(const QString& identifier, Factory factory) {
    factories_.insert(identifier, std::move(factory));
}

// The cell recycled last comes out first, still hidden and with its old content, so the caller has
// to fill it again.
std::unique_ptr<QWidget> CellRegistry::dequeue(const QString& identifier) {
    auto& waiting = waiting_[identifier];
    if (!waiting.empty()) {
        std::unique_ptr<QWidget> cell = std::move(waiting.back());
        waiting.pop_back();
        return cell;
    }
    const auto factory = factories_.constFind(identifier);
    if (factory == factories_.constEnd()) {
        zlog(LogArea::Ui) << "ERROR no cell registered for" << identifier;
        return nullptr;
    }
    std::unique_ptr<QWidget> cell = (*factory)();
    if (cell)
        cell->setProperty(identifierProperty, identifier);
    return cell;
}

void CellRegistry::recycle(std::unique_ptr<QWidget> cell) {
    if (!cell)
        return;
    const QString identifier = cell->property(identifierProperty).toString();
    if (identifier.isEmpty())
        return; // not made here: dropped
    cell->hide();
    // Ends the parent's ownership; otherwise both the parent and the waiting list would delete the
    // cell.
    cell->setParent(nullptr);
    waiting_[identifier].push_back(std::move(cell));
}

} // namespace zorv
