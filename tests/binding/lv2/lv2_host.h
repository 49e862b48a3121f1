// A small LV2 host for the tests: loads the built LV2 module (VD_LV2_MODULE_PATH) with dlopen,
// takes its descriptor from lv2_descriptor and drives one instance through the descriptor's
// function pointers only, as an LV2 host does.
//
//     lv2Instance1 p(48000.0);              // instantiate; null handle if refused
//     p.connectControls();                  // ports 2..4 to p.controls (Drive, Tone, Volume)
//     p.connect(0, in); p.connect(1, out);
//     p.activate(); p.run(n);
#pragma once

#include "module_loader.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <string>

inline constexpr const char* kLv2Uri = "https://quintare.example/plugins/vardane-overdrive";

struct lv2Module
{
    void* handle = nullptr;
    LV2_Descriptor_Function entry = nullptr;
    std::string error;

    lv2Module()
    {
        handle = moduleLoader::open(VD_LV2_MODULE_PATH, &error);
        if (handle != nullptr)
        {
            entry = reinterpret_cast<LV2_Descriptor_Function>(
                moduleLoader::symbol(handle, "lv2_descriptor"));
        }
    }
    ~lv2Module()
    {
        if (handle != nullptr)
        {
            moduleLoader::close(handle);
        }
    }
    lv2Module(const lv2Module&) = delete;
    lv2Module& operator=(const lv2Module&) = delete;

    const LV2_Descriptor* descriptor(uint32_t index) const
    {
        return entry != nullptr ? entry(index) : nullptr;
    }
};

inline lv2Module& sharedLv2Module()
{
    static lv2Module module;
    return module;
}

struct lv2Instance1
{
    const LV2_Descriptor* d = nullptr;
    LV2_Handle h = nullptr;
    float controls[3] = {0.0f, 50.0f, 100.0f};

    explicit lv2Instance1(double rate, const LV2_Feature* const* features = nullptr)
    {
        d = sharedLv2Module().descriptor(0);
        if (d == nullptr)
        {
            ADD_FAILURE() << "no LV2 descriptor: " << sharedLv2Module().error;
            return;
        }
        h = d->instantiate(d, rate, "/nonexistent/bundle/", features);
    }
    ~lv2Instance1()
    {
        if (h != nullptr)
        {
            d->deactivate(h);
            d->cleanup(h);
        }
    }
    lv2Instance1(const lv2Instance1&) = delete;
    lv2Instance1& operator=(const lv2Instance1&) = delete;

    void connect(uint32_t port, void* data) { d->connect_port(h, port, data); }
    void connectAudio(const float* in, float* out)
    {
        connect(0, const_cast<float*>(in));
        connect(1, out);
    }
    void connectControls()
    {
        for (uint32_t i = 0; i < 3; ++i)
        {
            connect(2 + i, &controls[i]);
        }
    }
    void set(float drive, float tone, float volume)
    {
        controls[0] = drive;
        controls[1] = tone;
        controls[2] = volume;
    }
    void activate() { d->activate(h); }
    void run(uint32_t n) { d->run(h, n); }
};
