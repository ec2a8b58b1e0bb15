/*
 * Keeps, for each input channel, a linear history into which blocks are written one after another.
 * _update_buffers_ writes a block at the offset, and _advance_input_buffer_ must then move the
 * offset by the same count before the next update. The receptive_field samples in front of the
 * offset are the past a model can read.
 */
#include "buffer.h"

#include <algorithm>
#include <stdexcept>

namespace nam
{
Buffer::Buffer(int inChannels, int outChannels, int rf, double expected_sample_rate)
    : DSP(inChannels, outChannels, expected_sample_rate)
{
    _set_receptive_field(rf);
}

void Buffer::_set_receptive_field(int rf)
{
    _set_receptive_field(rf, 32 * rf);
}

void Buffer::_set_receptive_field(int rf, int input_buffer_size)
{
    if (rf < 0 || input_buffer_size < rf)
        throw std::invalid_argument("Buffer: receptive field must be >= 0 and fit the input buffer");
    receptive_field = rf;
    input_buffers.assign((std::size_t) in_channels, std::vector<float>((std::size_t) input_buffer_size, 0.0f));
    output_buffers.resize((std::size_t) out_channels);
    _reset_input_buffer();
}

void Buffer::_reset_input_buffer()
{
    input_buffer_offset = receptive_field;
}

void Buffer::_advance_input_buffer_(int num_frames)
{
    input_buffer_offset += num_frames;
}

void Buffer::_update_buffers_(float** input, int n)
{
    if (n <= 0)
        return;
    // Room for 32 blocks keeps the copying in _rewind_buffers_ rare. With n = 64 and a receptive
    // field of 100 the minimum is 2148, rounded up to 4096.
    const long minimum = 32L * n + receptive_field;
    for (auto& history : input_buffers)
        if ((long) history.size() < minimum)
        {
            long size = 2;
            while (size < minimum)
                size *= 2;
            history.assign((std::size_t) size, 0.0f);
        }
    if (!input_buffers.empty() && input_buffer_offset + n > (long) input_buffers.front().size())
        _rewind_buffers_();
    for (std::size_t c = 0; c < input_buffers.size(); ++c)
        std::copy_n(input[c], n, input_buffers[c].begin() + input_buffer_offset);
    for (auto& out : output_buffers)
        out.assign((std::size_t) n, 0.0f);
}

void Buffer::RestorePrewarmedState() noexcept
{
    // Clearing the first receptive_field samples is enough: later ones are overwritten by new
    // blocks before the offset passes them.
    for (auto& history : input_buffers)
        std::fill_n(history.begin(), std::min<std::size_t>((std::size_t) receptive_field, history.size()), 0.0f);
    _reset_input_buffer();
}

void Buffer::_rewind_buffers_()
{
    for (auto& history : input_buffers)
        std::copy(history.begin() + (input_buffer_offset - receptive_field), history.begin() + input_buffer_offset,
                  history.begin());
    input_buffer_offset = receptive_field;
}
} // namespace nam
