// The inflate stream: decoding in pieces, its state after the stream's end,
// resets, and the errors of its set-up and tear-down.

#include "core/imaging/png/Lz77Decoder.h"

#include "tests/support/PngWriter.h"

#include <gtest/gtest.h>

using pngwriter::Bytes;

namespace {

// Three repeats of "abc" give the compressor something to refer back to, so the stream differs in
// size from the 12 output bytes.
const Bytes kPlain = {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'x', 'y', 'z'};
const Bytes kStream = pngwriter::Zlib(kPlain);

} // namespace

TEST(Lz77DecoderTest, DecodesInPiecesAndAdvancesBothPositions)
{
    // With the second argument false one stream runs across calls, so Decode can be fed in pieces.
    TLZ77Decoder decoder(Z_PARTIAL_FLUSH, false);
    decoder.StartDecoding();
    Bytes out(kPlain.size());
    const std::uint8_t* in = kStream.data();
    std::uint8_t* dest = out.data();
    // Only 5 bytes of output room stop decoding early: both pointers advance past what was used,
    // and InputLeft tells how much input the next call must hand back.
    decoder.Decode(in, dest, static_cast<std::int32_t>(kStream.size()), 5);
    EXPECT_EQ(decoder.LastResult(), Z_OK);
    EXPECT_EQ(dest, out.data() + 5);
    EXPECT_EQ(decoder.OutputLeft(), 0);
    const std::int32_t left = decoder.InputLeft();
    EXPECT_EQ(in, kStream.data() + kStream.size() - left);

    // 5 + 7 = 12 bytes of room is enough to finish the data.
    decoder.Decode(in, dest, left, 7);
    EXPECT_EQ(decoder.LastResult(), Z_STREAM_END);
    EXPECT_EQ(out, kPlain);
    EXPECT_EQ(decoder.InputLeft(), 0);

    // After the end a call only records its input; nothing moves.
    const std::uint8_t more[] = {1, 2, 3};
    const std::uint8_t* moreIn = more;
    decoder.Decode(moreIn, dest, 3, 4);
    EXPECT_EQ(decoder.InputLeft(), 3);
    EXPECT_EQ(decoder.OutputLeft(), 0);
    EXPECT_EQ(moreIn, more);
    EXPECT_EQ(dest, out.data() + out.size());
    decoder.FinishDecoding();
}

TEST(Lz77DecoderTest, ResetEachStartsANewStreamAtEveryCall)
{
    // With the second argument true the decoder starts over at each call, so the complete stream
    // decodes twice, unlike the first test, where a call after the end moves nothing.
    TLZ77Decoder decoder(Z_PARTIAL_FLUSH, true);
    decoder.StartDecoding();
    for (int i = 0; i < 2; ++i) {
        Bytes out(kPlain.size());
        const std::uint8_t* in = kStream.data();
        std::uint8_t* dest = out.data();
        decoder.Decode(in, dest, static_cast<std::int32_t>(kStream.size()), static_cast<std::int32_t>(out.size()));
        EXPECT_EQ(decoder.LastResult(), Z_STREAM_END);
        EXPECT_EQ(out, kPlain);
    }
    decoder.FinishDecoding();
}

TEST(Lz77DecoderTest, FinishingAStreamNeverStartedRaises)
{
    TLZ77Decoder decoder(Z_PARTIAL_FLUSH, false);
    try {
        // FinishDecoding without StartDecoding raises the decoder's general error instead of
        // returning.
        decoder.FinishDecoding();
        FAIL();
    } catch (const EVyGraexGCm& e) {
        EXPECT_EQ(e.Message(), "LZ77 decompression error.");
    }
}
