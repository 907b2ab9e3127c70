#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "scenes/framework/BcSceneChangerController.h"
#include "scenes/framework/PsPaymentSceneBase.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace zorv {

// A check list: a title and rows, one or any number of them ticked, handed
// back to the caller on save or return. Callers fill it through a builder
// and never touch the scene's rows; they get copies back.
class PsConditionSelect : public PsPaymentSceneBase,
                          public TableViewDataSource,
                          public TableViewDelegate {
    Q_OBJECT
public:
    // One row. Kinds that carry a value of their own override clone so the
    // copy keeps kind and value.
    class AnyItem {
    public:
        AnyItem(QString text, bool checked) : text_(std::move(text)), checked(checked) {}
        virtual ~AnyItem() = default;
        const QString& text() const { return text_; }
        virtual std::shared_ptr<AnyItem> clone() const {
            return std::make_shared<AnyItem>(text_, checked);
        }

    private:
        QString text_;

    public:
        bool checked;
    };
    using Items = std::vector<std::shared_ptr<AnyItem>>;

    // The list shown, shared between the builder and the scene.
    struct AnyArgument {
        QString title;
        bool canMultiSelected = false;
        Items items;
        std::function<void(const Items&, bool saved)> onClosed = [](const Items&, bool) {
        };
        // Cancel on the list; unset, the payment is cancelled at once.
        std::function<void()> onCancel;
    };

    // Prepares the argument for rows of kind T and pushes the scene; the
    // setters chain. Derived builders pass themselves as Self.
    template <typename T, typename Self = void> class AnyBuilder {
        static_assert(std::is_base_of_v<AnyItem, T>);
        using Chain = std::conditional_t<std::is_void_v<Self>, AnyBuilder, Self>;

    public:
        AnyBuilder() = default;
        virtual ~AnyBuilder() = default;

        std::shared_ptr<AnyArgument> argument = std::make_shared<AnyArgument>();

        Chain& setTitle(const QString& title) {
            argument->title = title;
            return chain();
        }
        // Copies of the rows: the scene never changes the caller's own.
        Chain& setItems(const std::vector<std::shared_ptr<T>>& items) {
            argument->items.clear();
            for (const auto& item : items)
                if (item)
                    argument->items.push_back(item->clone());
            return chain();
        }
        Chain& setCanMultiSelected(bool multiple) {
            argument->canMultiSelected = multiple;
            return chain();
        }
        // The callback receives the rows of kind T, the others left out.
        Chain& setOnClosed(std::function<void(const std::vector<std::shared_ptr<T>>&, bool)> done) {
            argument->onClosed = [done = std::move(done)](const Items& rows, bool saved) {
                std::vector<std::shared_ptr<T>> typed;
                for (const auto& row : rows)
                    if (auto item = std::dynamic_pointer_cast<T>(row))
                        typed.push_back(std::move(item));
                if (done)
                    done(typed, saved);
            };
            return chain();
        }
        // A caller whose own money may be deciding takes the list's Cancel as
        // its own.
        Chain& setOnCancel(std::function<void()> cancel) {
            argument->onCancel = std::move(cancel);
            return chain();
        }
        // Hands the argument to `scene` and pushes it on the changer of `from`.
        void show(BsSceneBase* from, const std::shared_ptr<PsConditionSelect>& scene,
                  BcSceneChangerTransitionStyle style, std::function<void()> completion = {}) {
            scene->argument = argument;
            pushFrom(from, scene, style, std::move(completion));
        }

    private:
        Chain& chain() { return static_cast<Chain&>(*this); }
    };

    explicit PsConditionSelect(const QString& nibName = QStringLiteral("PsConditionSelect"));

    const std::optional<QString> cellIdName;
    std::shared_ptr<AnyArgument> argument = std::make_shared<AnyArgument>();

    TableView* tableView() const { return tableView_; }
    QLabel* titleberTitle() const { return titleberTitle_; }
    Button* saveButton() const { return saveButton_; }

    void bindOutlets(OutletBinder& b) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setupContents() override;

    int numberOfRows(TableView* table) override;
    std::unique_ptr<QWidget> cellForRow(TableView* table, int row) override;
    void didSelectRow(TableView* table, int row) override;

public slots:
    void onReturn(QObject* sender);
    void onGoMainMenu(QObject* sender);
    void onSaveButtonTap(QObject* sender);
    void onCancelButton(QObject* sender);

private:
    static void pushFrom(BsSceneBase* from, std::shared_ptr<PsConditionSelect> scene,
                         BcSceneChangerTransitionStyle style, std::function<void()> completion);
    void leave(bool saved);

    QPointer<Button> backButton_;
    QPointer<Button> homeButton_;
    QPointer<Button> cancelButton_;
    QPointer<QLabel> titleberTitle_;
    QPointer<TableView> tableView_;
    QPointer<Button> saveButton_;
};

} // namespace zorv
