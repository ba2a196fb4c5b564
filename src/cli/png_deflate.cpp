// Each piece is a raw deflate stream of its own; all but the last end with
// a sync flush, which leaves the stream on a byte boundary, so the pieces
// joined make one stream. A piece starts with no history, which costs a few
// percent of the size at this piece length.
#include "cli/png_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/work_pool.h"

namespace lumivex::cli {

namespace {

constexpr std::size_t kPieceBytes = DEFLATE_PIECE_BYTES;
constexpr int kRawDeflate = -15;  // window bits: the largest window, no zlib header or trailer
constexpr int kMemoryLevel = 8;   // zlib's default
// The zlib header zlib itself writes at its fastest level (32 KB window).
constexpr unsigned char kZlibHeader[] = {0x78, 0x01};
constexpr std::size_t kTrailerBytes = 4;  // the Adler-32 of the data, most significant byte first
// A sync flush ends on an empty stored block, which deflateBound leaves out.
constexpr std::size_t kFlushBytes = 6;

struct Piece {
    std::vector<unsigned char> bytes;
    uLong adler = 0;
    bool done = false;
};

Piece CompressPiece(const unsigned char* data, std::size_t length, bool last) {
    Piece piece;
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, kRawDeflate, kMemoryLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return piece;
    }
    piece.bytes.resize(deflateBound(&stream, static_cast<uLong>(length)) + kFlushBytes);
    stream.next_in = const_cast<Bytef*>(data);  // zlib's interface; it only reads
    stream.avail_in = static_cast<uInt>(length);
    stream.next_out = piece.bytes.data();
    stream.avail_out = static_cast<uInt>(piece.bytes.size());
    const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    piece.done = stream.avail_in == 0 && (last ? result == Z_STREAM_END : result == Z_OK);
    piece.bytes.resize(stream.total_out);
    deflateEnd(&stream);
    piece.adler = adler32(adler32(0, nullptr, 0), data, static_cast<uInt>(length));
    return piece;
}

std::vector<Piece> CompressPieces(const unsigned char* data, std::size_t length) {
    const std::size_t count = std::max<std::size_t>(1, (length + kPieceBytes - 1) / kPieceBytes);
    std::vector<Piece> pieces(count);
    RunParts(static_cast<std::int32_t>(count), 0, [&](std::int32_t k) {
        const auto i = static_cast<std::size_t>(k);
        const std::size_t begin = i * kPieceBytes;
        pieces[i] = CompressPiece(data + begin, std::min(kPieceBytes, length - begin), i + 1 == count);
    });
    return pieces;
}

}  // namespace

unsigned char* DeflateForPng(const unsigned char* data, int length, int* out_length, int /*quality*/) {
    const auto total = static_cast<std::size_t>(length);
    const std::vector<Piece> pieces = CompressPieces(data, total);
    std::size_t size = sizeof kZlibHeader + kTrailerBytes;
    for (const Piece& piece : pieces) {
        if (!piece.done) {
            return nullptr;
        }
        size += piece.bytes.size();
    }
    if (size > static_cast<std::size_t>(0x7fffffff)) {
        return nullptr;
    }
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (out == nullptr) {
        return nullptr;
    }
    unsigned char* at = std::copy(std::begin(kZlibHeader), std::end(kZlibHeader), out);
    uLong adler = pieces[0].adler;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        at = std::copy(pieces[i].bytes.begin(), pieces[i].bytes.end(), at);
        if (i > 0) {
            const std::size_t piece_length = std::min(kPieceBytes, total - i * kPieceBytes);
            adler = adler32_combine(adler, pieces[i].adler, static_cast<z_off_t>(piece_length));
        }
    }
    for (std::size_t k = 0; k < kTrailerBytes; ++k) {
        at[k] = static_cast<unsigned char>(adler >> (8 * (kTrailerBytes - 1 - k)));
    }
    *out_length = static_cast<int>(size);
    return out;
}

}  // namespace lumivex::cli
