#pragma once

#include <Eigen/Dense>

namespace nam
{
/** Per-channel input history of a dilated convolution.

    Storage holds 2 x max_lookback + max_buffer_size columns, so after a rewind a
    full block fits and every read of up to max_lookback columns back stays inside.
    The settled column stands for a history that holds one value per channel
    (what a prewarm on silence leaves): CaptureSettled takes it from the
    newest column, RestoreSettled writes it over the lookback again.

    Thread contract: Reset and CaptureSettled on the preparing thread;
    Write/Read/Advance/RestoreSettled on the processing thread, never
    allocating.
*/
class RingBuffer
{
public:
    using Matrix = Eigen::MatrixXf;

    void Reset(int channels, int max_buffer_size);
    void Write(const Eigen::Ref<const Matrix>& input, int num_frames) noexcept;
    Eigen::Block<Matrix, Eigen::Dynamic, Eigen::Dynamic, true> Read(int num_frames, long lookback) noexcept
    {
        return storage.middleCols(write_pos - lookback, num_frames);
    }
    void Advance(int num_frames) noexcept { write_pos += num_frames; }
    bool NeedsRewind(int num_frames) const noexcept { return write_pos + num_frames > storage.cols(); }
    void Rewind() noexcept;

    /** Keeps the newest column as the settled one and writes it over the
        whole lookback. */
    void CaptureSettled() noexcept;
    /** Writes the settled column (zeros until captured after a Reset) over
        the lookback. */
    void RestoreSettled() noexcept;

    void SetMaxLookback(long lookback) noexcept { max_lookback = lookback; }
    long GetMaxLookback() const noexcept { return max_lookback; }
    int GetMaxBufferSize() const noexcept { return max_buffer_size; }
    long GetWritePos() const noexcept { return write_pos; }
    long GetCapacity() const noexcept { return (long) storage.cols(); }

private:
    Matrix storage;
    Eigen::VectorXf settled;
    long write_pos = 0;
    long max_lookback = 0;
    int max_buffer_size = 0;
};
} // namespace nam
