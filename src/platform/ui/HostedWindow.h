#pragma once

#include "platform/ui/Window.h"

#include <QPointer>

namespace zorv {

// The library's window over a host application's own top-level widget: the
// host's side of "the application's window". It is owned by the host's
// widget (so it stacks above it and closes with it) and shown only while it
// holds something of the library's: a root other than its empty one, a
// screen embedded in that root, or a presented alert. It takes one of two
// forms each time it shows, after what brings it up:
// - a window of the virtual screen's size, modal to the host, centred on it
//   and kept on the host's screen, for screens with a look of their own;
// - a clear layer over the host's whole screen inside the host's own window,
//   for content that draws nothing of its own (see markSeeThrough): the
//   host stays in sight around and behind what it shows, on any display,
//   and takes no input until the window hides again.
// The host's widget itself is never touched: its parent, geometry and
// visibility stay as the host left them, and its focus goes back to it.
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
    // Whether the window lies over the host as a layer of its window now.
    bool liesOverHost() const { return overHost_; }

    // Marks `content` as drawing nothing of its own: a view holding it that
    // brings the window up makes it lie over the host.
    static void markSeeThrough(QWidget* content);

    // Where a window whose frame has `frameSize` goes over a host whose frame
    // is `hostFrame`: centred on the host, then moved the least that keeps it
    // inside `available`; one larger than `available` keeps its top-left
    // corner, where its title bar starts, inside.
    static QRect frameOverHost(const QRect& hostFrame, const QSize& frameSize,
                               const QRect& available);

signals:
    // The host took its window back while the library's screens were in it.
    void hostLeft();

protected:
    void rootViewControllerWillChange(const ViewController* root) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool isEmptyRootView(const QObject* object) const;
    // Shown before the library's content is, so its screens appear as they
    // would in a window that was up all along; `arriving` picks the form.
    void showOverHost(const QObject* arriving);
    void scheduleHideCheck();
    // Switches between the two forms; only while hidden.
    void takeForm(bool overHost);
    void placeOnHostScreen();
    QMargins expectedFrameMargins() const;
    void giveFocusBack();
    void watchHost();

    QPointer<QWidget> host_;
    std::shared_ptr<ViewController> emptyRoot_;
    bool checkPending_ = false;
    bool overHost_ = false;
    // The window's own size, kept while it lies over the host.
    QSize ownSize_;
    // The host's focus while the window lies over it.
    QPointer<QWidget> hostFocus_;
    bool hostShowedKeyboardFocus_ = false;
};

} // namespace zorv
