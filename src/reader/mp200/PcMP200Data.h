#pragma once

#include "platform/foundation/Observable.h"

#include <QString>

namespace zorv {

// What the attached MP200 reported about itself, and which message form it speaks.
class PcMP200Data {
public:
    bool isMP200DataFormatJSON() const { return isMP200DataFormatJSON_; }
    void setIsMP200DataFormatJSON(bool json) { isMP200DataFormatJSON_ = json; }
    const QString& mp200AppMyName() const { return mp200AppMyName_; }
    void setMp200AppMyName(const QString& name) { mp200AppMyName_ = name; }
    const QString& mp200DeviceSN() const { return mp200DeviceSN_; }
    void setMp200DeviceSN(const QString& serial) { mp200DeviceSN_ = serial; }

    // "----" until the reader has told its version. Every assignment notifies
    // the observers of `_mp200AppVersion`, the same value included.
    const QString& mp200AppVersion() const { return _mp200AppVersion_.get(); }
    void setMp200AppVersion(const QString& version) { _mp200AppVersion_.set(version); }
    Observable<QString>& _mp200AppVersion() { return _mp200AppVersion_; }

    // True while no version is known: empty or "----".
    bool isNoDataConnectingCardReaderAppVersion() const;

private:
    bool isMP200DataFormatJSON_ = false;
    QString mp200AppMyName_;
    QString mp200DeviceSN_;
    Observable<QString> _mp200AppVersion_{QStringLiteral("----")};
};

} // namespace zorv
