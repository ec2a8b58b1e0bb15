#pragma once

#include "nam/dsp.h"

#include <vector>

namespace nam
{
/** Base of models that read a per-channel history of raw input samples.

    Thread contract: construction and _set_receptive_field on the preparing
    thread; _update_buffers_, _rewind_buffers_ and _advance_input_buffer_ from
    process on the audio thread, and RestorePrewarmedState on the audio thread.
    The histories are sized for 32 blocks plus the receptive field; a block
    larger than the one they were sized for grows them (allocating) and starts
    from empty history.
*/
class Buffer : public DSP
{
public:
    Buffer(int in_channels, int out_channels, int receptive_field, double expected_sample_rate);

    virtual void _update_buffers_(float** input, int num_frames);
    virtual void _rewind_buffers_();

    /** A prewarm leaves a receptive field of zeros as input history: the
        history is rewound to that. Subclasses with more state override this
        and call it. */
    void RestorePrewarmedState() noexcept override;

    int GetReceptiveField() const noexcept { return receptive_field; }
    long GetInputBufferOffset() const noexcept { return input_buffer_offset; }
    const std::vector<float>& GetInputBuffer(int channel) const { return input_buffers.at((std::size_t) channel); }

protected:
    void _set_receptive_field(int rf);
    void _set_receptive_field(int rf, int input_buffer_size);
    void _reset_input_buffer();
    void _advance_input_buffer_(int num_frames);

    int receptive_field = 0;
    long input_buffer_offset = 0;
    std::vector<std::vector<float>> input_buffers;
    std::vector<std::vector<float>> output_buffers;
};
} // namespace nam
