#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace zorv {

// Loads the Qt Designer layout files of the library's bundle by name
// ("layouts/<name>.ui"). QPushButton in a layout becomes a zorv::Button and
// QLineEdit a zorv::TextField; CaptionLabel, TableView, CollectionView and
// ColumnView are the toolkit's own views. Other classes of the library register a factory
// under the class name they carry in the files.
//
// Actions are connected by name: a button with the text property "action"
// (for example "onTapSelectButton:") sends its taps to the owner's invokable
// method of that name (the colon dropped), which takes no argument or the
// sending widget.
class LayoutLoader {
public:
    struct Result {
        std::unique_ptr<QWidget> root; // null when the file could not be used
        QString error;                 // why, when root is null
    };
    using Factory = std::function<QWidget*(QWidget* parent)>;

    static Result load(const QString& name);
    // Makes the first loader ahead of the first screen: making one looks
    // for and loads designer plugins, the costliest part of a first layout.
    // Each layout named is then drawn once off screen under the theme, so
    // what a first screen needs once per process (its fonts, the pictures
    // the layout names, the image readers) is ready before a customer waits
    // for it. Drawing needs a QApplication; without one only the loader is
    // made.
    static void prepare(const QStringList& layouts = {});
    static bool exists(const QString& name);
    static void registerClass(const QString& className, Factory factory);
    template <typename T> static void registerClass(const QString& className) {
        registerClass(className, [](QWidget* parent) { return new T(parent); });
    }
    // Connects every named action in `root` to `owner`; answers one error per
    // action the owner has no method for.
    static QStringList connectActions(QWidget* root, QObject* owner);
    static constexpr const char* actionProperty = "action";
};

} // namespace zorv
