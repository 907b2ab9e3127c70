#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace zorv {

// A terminal-management reply, read completely while it is made. Only
// element names and the text directly inside them count; the last of a
// repeated element wins. The reply text is parsed as given (already
// repaired by the client); a DTD or malformed XML stops the parse and the
// fields keep what was read before.
class BmTMSEntity {
public:
    virtual ~BmTMSEntity() = default;

    const QString& code() const { return code_; }
    qint64 responseSize() const { return responseSize_; }
    bool isSuccess() const { return code_ == QLatin1String("0"); }
    // False when the parse stopped before the end of the reply: the fields
    // then hold only what came before the stop.
    bool isReadWhole() const { return readWhole_; }

protected:
    BmTMSEntity() = default;
    // Runs the parse over `xml`, calling `foundCharacters` once per element
    // with its whole text.
    void parse(const std::optional<QByteArray>& xml);
    virtual void foundCharacters(const QString& tag, const QString& text);

private:
    QString code_;
    qint64 responseSize_ = 0;
    bool readWhole_ = false;
};

class PmConfirmUpdateTargetInfo : public BmTMSEntity {
public:
    PmConfirmUpdateTargetInfo(const std::optional<QByteArray>& xml, const QString& received);
    // Negative when the server's "app_num" is not a decimal integer.
    qint64 app_num() const { return appNum_; }
    // The reply as received, before any repair: the file list for the reader.
    const QString& responseXML() const { return responseXML_; }

protected:
    void foundCharacters(const QString& tag, const QString& text) override;

private:
    qint64 appNum_ = 0;
    QString responseXML_;
};

class PmTargetDataInfo : public BmTMSEntity {
public:
    enum class FileType { UNKNOWN, CAP, DATA, MCI };
    static FileType fileTypeFrom(const QString& text);

    PmTargetDataInfo(const std::optional<QByteArray>& xml, const QString& received);
    const QString& version() const { return version_; }
    FileType fileType() const { return fileType_; }
    const QString& file_name() const { return fileName_; }
    bool isFormatBase64() const { return isFormatBase64_; }
    // None when the reply had no "contents" or its base64 does not decode.
    const std::optional<QByteArray>& contents() const { return contents_; }
    QString displayFileName() const;

protected:
    void foundCharacters(const QString& tag, const QString& text) override;

private:
    QString version_;
    FileType fileType_ = FileType::UNKNOWN;
    QString fileName_;
    bool isFormatBase64_ = false;
    std::optional<QByteArray> contents_;
};

class PmSendUpdateInfo : public BmTMSEntity {
public:
    PmSendUpdateInfo(const std::optional<QByteArray>& xml, const QString& received);
};

// Strict base64 but for blanks and line breaks between the characters;
// none for anything else outside the alphabet or a broken padding.
std::optional<QByteArray> decodeBase64Content(const QString& text);

} // namespace zorv
