/*
 * Keeps recent input columns contiguous by copying the lookback to the front when the next block
 * would not fit. SetMaxLookback comes before Reset, which sizes the storage from it; each block
 * then goes through Write, Read and Advance.
 */
#include "ring_buffer.h"

#include <stdexcept>

namespace nam
{
void RingBuffer::Reset(int channels, int maxBufferSize)
{
    if (channels < 0 || maxBufferSize < 0 || max_lookback < 0)
        throw std::invalid_argument("RingBuffer: sizes must not be negative");
    max_buffer_size = maxBufferSize;
    storage.setZero(channels, 2 * max_lookback + maxBufferSize);
    settled.setZero(channels);
    write_pos = max_lookback;
}

void RingBuffer::CaptureSettled() noexcept
{
    if (max_lookback <= 0 || write_pos < 1 || settled.size() != storage.rows())
        return;
    // The newest column lies just before write_pos, so the last block must already have been
    // advanced over.
    settled = storage.col(write_pos - 1);
    RestoreSettled();
}

void RingBuffer::RestoreSettled() noexcept
{
    if (max_lookback <= 0 || settled.size() != storage.rows() || write_pos < max_lookback)
        return;
    for (long c = write_pos - max_lookback; c < write_pos; ++c)
        storage.col(c) = settled;
}

void RingBuffer::Write(const Eigen::Ref<const Matrix>& input, int num_frames) noexcept
{
    // With lookback 4 and blocks of 8 there are 16 columns: at write_pos 9, columns 5-8 move to
    // 0-3 and writing resumes at 4.
    if (NeedsRewind(num_frames))
        Rewind();
    storage.middleCols(write_pos, num_frames) = input.leftCols(num_frames);
}

void RingBuffer::Rewind() noexcept
{
    if (max_lookback > 0)
    {
        // The source starts at or after max_lookback (a rewind only happens near
        // the end), so it never overlaps the destination.
        storage.leftCols(max_lookback) = storage.middleCols(write_pos - max_lookback, max_lookback);
        write_pos = max_lookback;
    }
    else
    {
        write_pos = 0;
    }
}
} // namespace nam
