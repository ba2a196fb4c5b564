// The sky name as the map holds it: Windows-1252 bytes, the code page maps
// of this era were written in, decoded for the field and encoded back.
#include "ui/windows_1252.h"

#include <QByteArray>
#include <QHash>
#include <QStringDecoder>

namespace lumivex {

namespace {

constexpr const char* kCodePage = "windows-1252";

// The encoder is the decoder read backwards, so the two agree on every byte;
// Qt's own encoder would put the control character 0x1A where a '?' belongs.
const QHash<char16_t, char>& EncodingTable() {
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> built;
        for (int byte = 1; byte <= 0xFF; ++byte) {
            const char c = static_cast<char>(byte);
            QStringDecoder decoder(kCodePage);
            const QString decoded = decoder.decode(QByteArray(&c, 1));
            if (decoded.size() == 1) {
                built.insert(decoded.front().unicode(), c);
            }
        }
        return built;
    }();
    return table;
}

}  // namespace

QString DecodeWindows1252(std::string_view bytes) {
    QStringDecoder decoder(kCodePage);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string EncodeWindows1252(const QString& text) {
    const QHash<char16_t, char>& table = EncodingTable();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;  // one character outside the code page, one '?'
        }
        const auto found = table.constFind(c.unicode());
        bytes.push_back(found != table.constEnd() ? found.value() : '?');
    }
    return bytes;
}

}  // namespace lumivex
