#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zorv {

// The cells a list makes by reuse identifier: a registered factory per
// identifier, and the cells handed back by a reload waiting to be used again.
class CellRegistry {
public:
    using Factory = std::function<std::unique_ptr<QWidget>()>;

    void registerCell(const QString& identifier, Factory factory);
    // A waiting cell of `identifier`, else a new one; null when the
    // identifier was never registered or its factory made nothing.
    std::unique_ptr<QWidget> dequeue(const QString& identifier);
    // Keeps `cell` for the next dequeue of the identifier it was made for.
    void recycle(std::unique_ptr<QWidget> cell);

private:
    QHash<QString, Factory> factories_;
    std::map<QString, std::vector<std::unique_ptr<QWidget>>> waiting_;
};

} // namespace zorv
