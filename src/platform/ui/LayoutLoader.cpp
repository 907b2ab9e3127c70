/*
 * Builds widget trees from named layout resources and wires their buttons to an owner's methods by
 * name. A load takes the layout's bytes from a cache, borrows a loader from a pool, and lets that
 * loader ask the factory registry about each class name the layout holds. A class must therefore
 * be registered before a layout that uses it is loaded. Warming up goes through the same load, so
 * it fills the same cache and pool. Wiring is a separate step on a finished tree. The registry,
 * the cache and the pool last for the whole process and take no lock.
 */
#include "platform/ui/LayoutLoader.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/CaptionLabel.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ColumnView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Theme.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMetaMethod>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QUiLoader>
#include <QWidget>

namespace zorv {

namespace {

// Built at its first use, so a factory can be registered even while another file's statics are
// still being set up.
QHash<QString, LayoutLoader::Factory>& registry() {
    static QHash<QString, LayoutLoader::Factory> factories;
    return factories;
}

class Loader : public QUiLoader {
public:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        QWidget* w = nullptr;
        // The registry is asked first, so a factory registered as "QLabel" takes the place of
        // Label here. The factory must return a widget: the result is used below without a null
        // check.
        if (auto it = registry().constFind(className); it != registry().constEnd())
            w = (*it)(parent);
        else if (className == QLatin1String("QPushButton"))
            w = new Button(parent);
        else if (className == QLatin1String("QLineEdit"))
            w = new TextField(parent);
        else if (className == QLatin1String("QLabel"))
            w = new Label(parent);
        else if (className == QLatin1String("CaptionLabel"))
            w = new CaptionLabel(parent);
        else if (className == QLatin1String("TableView"))
            w = new TableView(parent);
        else if (className == QLatin1String("CollectionView"))
            w = new CollectionView(parent);
        else if (className == QLatin1String("ColumnView"))
            w = new ColumnView(parent);
        else
            return QUiLoader::createWidget(className, parent, name);
        // A factory is handed only the parent, so the name from the layout is set here; the base
        // class's createWidget is given it directly.
        w->setObjectName(name);
        return w;
    }
};

// Making a QUiLoader looks for designer plugins and loads them, which costs
// more than the layout itself: loaders are made once and lent out. A layout
// whose widget factory loads a layout of its own borrows a second one.
class LoaderPool {
public:
    // Holds one loader from construction to destruction. Copying is barred because two leases on
    // one loader would give it back twice.
    class Lease {
    public:
        explicit Lease(LoaderPool& pool) : pool_(pool), loader_(pool.take()) {}
        ~Lease() { pool_.give(loader_); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Loader& operator*() const { return *loader_; }

    private:
        LoaderPool& pool_;
        Loader* loader_;
    };

    static LoaderPool& shared() {
        static LoaderPool pool;
        return pool;
    }

private:
    // Idle entries turn null when the application that owned their loaders is destroyed; those are
    // dropped on the way to a live one.
    Loader* take() {
        while (!idle_.isEmpty())
            if (Loader* loader = idle_.takeLast())
                return loader;
        // The loaders go down with the application rather than after it.
        auto* loader = new Loader;
        loader->setParent(QCoreApplication::instance());
        return loader;
    }
    // A loader made while no application existed has no parent to destroy it, so it is deleted
    // here instead of kept.
    void give(Loader* loader) {
        if (loader->parent())
            idle_.append(loader);
        else
            delete loader;
    }

    QList<QPointer<Loader>> idle_;
};

// The bytes of each layout file, read once. A file of the overlay folder is
// known by its time and size too, so a changed one is read again.
std::optional<QByteArray> layoutBytes(const QString& name) {
    const auto path =
        Bundle::current().pathForResource(name, QStringLiteral("ui"), QStringLiteral("layouts"));
    if (!path)
        return std::nullopt;
    static QHash<QString, QByteArray> read;
    const QString key = Bundle::contentKey(*path);
    if (const auto it = read.constFind(key); it != read.constEnd())
        return *it;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Only a successful read is kept, so a file that failed to open is tried again at the next
    // load. Under a changed key the new bytes are added, and the old entry stays.
    read.insert(key, bytes);
    return bytes;
}

} // namespace

bool LayoutLoader::exists(const QString& name) {
    return Bundle::current()
        .pathForResource(name, QStringLiteral("ui"), QStringLiteral("layouts"))
        .has_value();
}

LayoutLoader::Result LayoutLoader::load(const QString& name) {
    auto data = layoutBytes(name);
    if (!data)
        return {nullptr, QStringLiteral("no layout file named \"%1\"").arg(name)};
    // The buffer reads straight from `data`, which must outlive it.
    QBuffer buffer(&*data);
    buffer.open(QIODevice::ReadOnly);
    // Held until the return, since the error text below is read from this same loader.
    LoaderPool::Lease loader(LoaderPool::shared());
    std::unique_ptr<QWidget> root((*loader).load(&buffer));
    if (!root)
        return {nullptr, QStringLiteral("layout file \"%1\" is not usable: %2")
                             .arg(name, (*loader).errorString())};
    return {std::move(root), {}};
}

void LayoutLoader::prepare(const QStringList& layouts) {
    { LoaderPool::Lease lease(LoaderPool::shared()); }
    // Widgets need a QApplication; a plain QCoreApplication or QGuiApplication ends the work here.
    if (layouts.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(375, 667);
    QWidget stage;
    stage.setAttribute(Qt::WA_DontShowOnScreen);
    // Set before anything is put on it, so each view is styled once.
    stage.setStyleSheet(Theme::styleSheet());
    stage.resize(size);
    for (const QString& name : layouts) {
        const Result loaded = load(name);
        if (!loaded.root)
            continue;
        // `loaded` still owns the root. It is destroyed at the end of each turn, which also takes
        // it off the stage, so the stage never deletes it a second time and each grab draws one
        // layout alone.
        loaded.root->setParent(&stage);
        loaded.root->setGeometry(QRect(QPoint(), size));
        // Setting a parent hides a widget, so without this the grab would leave the layout out.
        loaded.root->show();
        stage.grab();
    }
}

void LayoutLoader::registerClass(const QString& className, Factory factory) {
    // Registering a name again replaces its earlier factory.
    registry().insert(className, std::move(factory));
}

QStringList LayoutLoader::connectActions(QWidget* root, QObject* owner) {
    QStringList errors;
    // findChildren leaves out the root itself, so a root that is a button is added by hand.
    QList<Button*> buttons = root->findChildren<Button*>();
    if (auto* self = qobject_cast<Button*>(root))
        buttons.prepend(self);
    for (Button* button : buttons) {
        QString action = button->property(actionProperty).toString();
        if (action.isEmpty())
            continue;
        if (action.endsWith(QLatin1Char(':')))
            action.chop(1);
        const QMetaObject* meta = owner->metaObject();
        int index = -1;
        // Inherited methods have the lower indexes, so where a base and a derived class both have
        // a match, the base's is taken. A method with two parameters is passed over: for "onTap:",
        // onTap(a, b) does not match but onTap(a) does.
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod m = meta->method(i);
            if (m.name() == action.toLatin1() && m.parameterCount() <= 1) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            // One missing method does not stop the rest: the error is noted and the next button is
            // still connected.
            errors << QStringLiteral("%1 has no action %2 for %3")
                          .arg(QString::fromLatin1(meta->className()), action,
                               button->objectName());
            continue;
        }
        const QMetaMethod method = meta->method(index);
        // The owner may be destroyed before a tap arrives; the guarded pointer then reads null and
        // the tap does nothing.
        QPointer<QObject> target(owner);
        button->addAction(owner, [target, method](Button* sender) {
            if (!target)
                return;
            if (method.parameterCount() == 0) {
                method.invoke(target, Qt::DirectConnection);
                return;
            }
            // The sender goes as the pointer type the method declares; every
            // such type is a QObject subclass whose pointer equals the QObject's.
            QObject* object = sender;
            // The call gets bare pointers to this name and to `object`, both local, so it has to
            // run directly and finish before they go.
            const QByteArray type = method.parameterTypeName(0);
            method.invoke(target, Qt::DirectConnection,
                          QGenericArgument(type.constData(), &object));
        });
    }
    return errors;
}

} // namespace zorv
