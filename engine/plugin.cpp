#include "engine/plugin.h"

#include "engine/plugin_frame.h"

void plugin_init(plugin* p)
{
    vd_overdrive_init(&p->overdrive_coeffs);
    vd_src_int_init(&p->src_up_coeffs, 2);
    vd_src_int_init(&p->src_down_coeffs, -2);
}

void plugin_set_sample_rate(plugin* p, float sample_rate)
{
    vd_overdrive_set_sample_rate(&p->overdrive_coeffs, sample_rate + sample_rate);
}

void plugin_reset(plugin* p)
{
    vd_overdrive_reset_coeffs(&p->overdrive_coeffs);
    vd_overdrive_reset_state(&p->overdrive_coeffs, &p->overdrive_state, 0.0f);
    vd_src_int_reset_state(&p->src_up_coeffs, &p->src_up_state, 0.0f);
    vd_src_int_reset_state(&p->src_down_coeffs, &p->src_down_state, 0.0f);
}

void plugin_set_parameter(plugin* p, size_t index, float value)
{
    const float fraction = value * 0.01f;
    switch (index)
    {
    case 0:
        vd_overdrive_set_drive(&p->overdrive_coeffs, fraction);
        break;
    case 1:
        vd_overdrive_set_tone(&p->overdrive_coeffs, fraction);
        break;
    case 2:
        vd_overdrive_set_volume(&p->overdrive_coeffs, fraction);
        break;
    default:
        break;
    }
}

void plugin_process_reference(plugin* p,
                              const float* const* inputs,
                              float* const* outputs,
                              size_t n)
{
    const float* x = inputs[0];
    float* y = outputs[0];
    // The reference frame: chunk by chunk, with every update.
    for (size_t i = 0; i < n; i += PLUGIN_CHUNK)
    {
        const size_t m = n - i < PLUGIN_CHUNK ? n - i : PLUGIN_CHUNK;
        // Reads x[i .. i+m-1] before y[i .. i+m-1] is written, so x and y may alias.
        vd_src_int_process(&p->src_up_coeffs, &p->src_up_state, x + i, p->buf, m);
        vd_overdrive_update_control(&p->overdrive_coeffs);
        for (size_t j = 0; j < PLUGIN_OVERSAMPLING * m; ++j)
        {
            vd_overdrive_update_audio(&p->overdrive_coeffs);
            p->buf[j] = vd_overdrive_tick(&p->overdrive_coeffs, &p->overdrive_state, p->buf[j]);
        }
        vd_src_int_process(&p->src_down_coeffs, &p->src_down_state, p->buf, y + i, 2 * m);
    }
}

void plugin_process(plugin* p, const float* const* inputs, float* const* outputs, size_t n)
{
    if (n == 0)
    {
        return;
    }
    if (n >= static_cast<size_t>(PLUGIN_FRAME_DELAY) && plugin_frame_usable(p))
    {
        const float* x = inputs[0];
        float* y = outputs[0];
        if (plugin_frame_is_steady(p))
        {
            plugin_frame_steady(p, x, y, n);
        }
        else
        {
            plugin_frame_moving(p, x, y, n);
        }
        return;
    }
    plugin_process_reference(p, inputs, outputs, n);
}
