#pragma once

#include "platform/foundation/Log.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace zorv {

// Loads a cell (or any view class with outlets) from a layout file whose
// top-level object is of class T, registered under `className`: binds the
// outlets T declares in bindOutlets and connects the named actions to the
// cell. Null, with the reason in `error` and the log, when the file is
// missing, its top object is not a T, or an outlet or action is missing.
template <typename T>
std::unique_ptr<T> loadLayoutCell(const QString& className, const QString& layoutName,
                                  QString* error = nullptr) {
    LayoutLoader::registerClass<T>(className);
    LayoutLoader::Result loaded = LayoutLoader::load(layoutName);
    QString problem = loaded.error;
    std::unique_ptr<T> cell;
    if (loaded.root) {
        if (auto* typed = qobject_cast<T*>(loaded.root.get())) {
            loaded.root.release();
            cell.reset(typed);
            OutletBinder binder(cell.get());
            cell->bindOutlets(binder);
            QStringList problems;
            if (!binder.missing().isEmpty())
                problems << QStringLiteral("missing outlets: ") +
                                binder.missing().join(QStringLiteral(", "));
            problems << LayoutLoader::connectActions(cell.get(), cell.get());
            if (!problems.isEmpty()) {
                problem = problems.join(QStringLiteral("; "));
                cell.reset();
            }
        } else {
            problem =
                QStringLiteral("the first object of \"%1\" is not a %2").arg(layoutName, className);
        }
    }
    if (!cell) {
        zlog(LogArea::Ui) << "ERROR cell layout" << layoutName << problem;
        if (error)
            *error = problem;
    }
    return cell;
}

} // namespace zorv
