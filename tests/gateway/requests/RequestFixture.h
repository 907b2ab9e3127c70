#pragma once

#include "GatewayFixture.h"
#include "gateway/requests/ReplyActions.h"

namespace zorv::test {

// The gateway fixture with the fake refusing any body that breaks its
// command's key list, a fresh payment record, and the overlays counted.
class RequestFixture : public GatewayFixture {
public:
    // The two actions of a request, reporting into `outcome`: success or
    // failure with the entity, failure with none as Outcome::Error.
    template <typename E> static std::pair<ReplyAction<E>, ReplyAction<E>> into(Outcome& outcome) {
        auto record = [&outcome](Outcome::Kind kind, std::shared_ptr<E> entity) {
            ++outcome.calls;
            outcome.kind = entity || kind == Outcome::Success ? kind : Outcome::Error;
            outcome.entity = std::move(entity);
        };
        return {[record](std::shared_ptr<E> e) { record(Outcome::Success, std::move(e)); },
                [record](std::shared_ptr<E> e) {
                    record(Outcome::Failure, std::move(e));
                }};
    }

protected:
    void SetUp() override;
    void TearDown() override;

    const sim::RecordedRequest& lastRequest() const { return gateway.requests().back(); }

    int overlaysShown = 0;
    int progressBarsShown = 0;
};

// A request reference an earlier exchange left behind.
inline const QString kPreviousReference =
    QStringLiteral("KXNQBLWE-00000000-1111-2222-3333-444444444444");

} // namespace zorv::test
