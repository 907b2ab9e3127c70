#pragma once

#include "platform/ui/Window.h"

#include <QPointer>

namespace zorv {

// The library's window over a host application's own top-level widget: the
// host's side of "the application's window". It is a window of the virtual
// screen's size owned by the host's widget (so it stacks above it and closes
// with it), centred on it and modal to it, and shown only while it holds
// something of the library's: a root other than its empty one, a screen
// embedded in that root, or a presented alert. The host's widget itself is
// never touched: its parent, geometry and visibility stay as the host left
// them.
class HostedWindow : public Window {
    Q_OBJECT
public:
    explicit HostedWindow(QWidget* host);
    ~HostedWindow() override;

    QWidget* host() const { return host_; }
    // Puts the window over another host: what the library shows in it goes
    // on there. With nullptr (or once the host's widget is destroyed) the host
    // has taken its window back: the window leaves it at once and shows
    // nothing from then on; if the library's screens were in it, it tells
    // hostLeft() and closes itself once they have gone.
    void setHost(QWidget* host);
    // The root the window keeps while the library shows nothing.
    const ViewController* emptyRoot() const { return emptyRoot_.get(); }
    // Whether something of the library's is in the window.
    bool holdsLibraryContent() const;

signals:
    // The host took its window back while the library's screens were in it.
    void hostLeft();

protected:
    void rootViewControllerWillChange(const ViewController* root) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool isEmptyRootView(const QObject* object) const;
    // Shown before the library's content is, so its screens appear as they
    // would in a window that was up all along.
    void showOverHost();
    void scheduleHideCheck();
    void watchHost();

    QPointer<QWidget> host_;
    std::shared_ptr<ViewController> emptyRoot_;
    bool checkPending_ = false;
};

} // namespace zorv
