// The world's WAD files, each read once: a name is followed to its file's
// identity before anything is read.
#include "render/world_wads.h"

#include <map>
#include <optional>

#include "support/file_identity.h"
#include "support/file_names.h"
#include "support/path_text.h"

namespace lumivex {

namespace {

// The file names of the list, in order, empty ones left out.
std::vector<std::string> NamesOfList(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string name = FileNamePart(list.substr(start, end - start), PathStyle::kWindows);
        start = end + 1;
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

// The files tried so far, by identity, and whether each opened.
class WadReads {
  public:
    WadReads(std::int64_t budget, StopFlag stop) : budget_(budget), stop_(stop) {}

    // The first file of the name in the folders that opens, unless one of
    // them was read before.
    void Add(const std::string& name, const std::vector<std::filesystem::path>& folders) {
        for (const std::filesystem::path& folder : folders) {
            const std::filesystem::path path = folder / PathOfText(name);
            const std::optional<FileIdentity> identity = IdentityOfFile(TextOfPath(path));
            if (!identity) {
                continue;  // nothing there (or nothing that can be looked at, so nothing to open)
            }
            if (const auto tried = tried_.find(*identity); tried != tried_.end()) {
                if (tried->second) {
                    return;
                }
                continue;
            }
            std::optional<WadFile> wad = WadFile::Open(path, budget_ - used_, stop_);
            tried_.emplace(*identity, wad.has_value());
            if (wad) {
                used_ += wad->Size();
                wads_.push_back(std::move(*wad));
                return;
            }
        }
    }

    std::vector<WadFile> Take() { return std::move(wads_); }

  private:
    std::int64_t budget_;
    StopFlag stop_;
    std::int64_t used_ = 0;
    std::map<FileIdentity, bool> tried_;
    std::vector<WadFile> wads_;
};

}  // namespace

std::vector<WadFile> OpenWorldWads(const std::string& wad_list,
                                   const std::vector<std::filesystem::path>& folders, std::int64_t budget,
                                   StopFlag stop) {
    WadReads reads(budget, stop);
    for (const std::string& name : NamesOfList(wad_list)) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
            return {};
        }
        reads.Add(name, folders);
    }
    return reads.Take();
}

}  // namespace lumivex
