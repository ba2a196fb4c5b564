// Small maps on disk for the window tests, and what a saved copy holds.
#include "ui_test_maps.h"

#include <QFile>

#include "bsp/bsp_format.h"
#include "fixtures.h"

namespace lumivex::fixtures {

// The name goes in unescaped, so a double quote in it would end the value early. An empty name
// leaves the key out, and SkyNameInFile then returns nullopt.
void WriteTestMap(const std::filesystem::path& path, const std::string& sky_name) {
    std::string text = "{\n\"classname\" \"worldspawn\"\n";
    if (!sky_name.empty()) {
        text += "\"skyname\" \"" + sky_name + "\"\n";
    }
    text += "}\n{\n\"classname\" \"light\"\n\"_light\" \"255 255 255 200\"\n}\n";
    SmallMap(text).WriteTo(path);
}

std::optional<std::string> SkyNameInFile(const std::filesystem::path& path) {
    const Bytes entities = LumpOf(ReadFileBytes(path), LUMP_ENTITIES);
    const std::string text(entities.begin(), entities.end());
    // The key includes the value's opening quote: for "skyname" "desert" the value starts 11
    // characters after the match and runs 6 to its closing quote. The first match in the lump
    // counts, whichever entity holds it.
    const std::string key = "\"skyname\" \"";
    const std::size_t start = text.find(key);
    if (start == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t value = start + key.size();
    return text.substr(value, text.find('"', value) - value);
}

QString ToQString(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

}  // namespace lumivex::fixtures
