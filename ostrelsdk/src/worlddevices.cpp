// World: audio devices, levels, capture and render, voice activity settings,
// push-to-talk bindings and the speaking they cause, and the level meters.

#include "world.h"

#include "recordtable.h"
#include "sdkcore.h"
#include "worldinternal.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace ostrelsdk {

void World::deviceList(ox_req_base_t *r, DeviceList &list, Outbox &out)
{
    // Render and capture list responses share one layout.
    auto *resp = reinterpret_cast<ox_resp_aux_get_capture_devices_t *>(respond(r, out));
    resp->device_count = int(list.devices.size());
    resp->devices = static_cast<ox_device_t **>(calloc(list.devices.size() + 1, sizeof(void *)));
    const Device *current = nullptr;
    const Device *osDefault = nullptr;
    for (size_t i = 0; i < list.devices.size(); ++i) {
        const Device &d = list.devices[i];
        resp->devices[i] = RecordTable::device(d.id, d.name, d.type);
        if (d.id == list.current)
            current = &d;
        if (d.id == list.osDefault)
            osDefault = &d;
    }
    Device system{kSystemDevice, kSystemDevice, 0};
    if (!current)
        current = &system;
    if (!osDefault)
        osDefault = current;
    const Device *effective = current->id == kSystemDevice ? osDefault : current;
    resp->current_device = RecordTable::device(current->id, current->name, current->type);
    resp->effective_device = RecordTable::device(effective->id, effective->name, effective->type);
    resp->default_device = RecordTable::device(osDefault->id, osDefault->name, osDefault->type);
}

bool World::handleAuxRequest(ox_req_base_t *r, Outbox &out)
{
    switch (r->type) {
    case OX_REQ_AUX_GET_CAPTURE_DEVICES:
        deviceList(r, m_capture, out);
        return true;
    case OX_REQ_AUX_GET_RENDER_DEVICES:
        deviceList(r, m_render, out);
        return true;
    case OX_REQ_AUX_SET_CAPTURE_DEVICE:
    case OX_REQ_AUX_SET_RENDER_DEVICE: {
        DeviceList &list = r->type == OX_REQ_AUX_SET_CAPTURE_DEVICE ? m_capture : m_render;
        std::string id = text(req<ox_req_aux_set_capture_device_t>(r)->device_id);
        bool known = std::any_of(list.devices.begin(), list.devices.end(), [&](const Device &d) { return d.id == id; });
        if (!known) {
            respond(r, out, 1001);
            return true;
        }
        list.current = id;
        respond(r, out);
        return true;
    }
    case OX_REQ_AUX_GET_MIC_LEVEL:
    case OX_REQ_AUX_GET_SPEAKER_LEVEL: {
        auto *resp = reinterpret_cast<ox_resp_aux_get_mic_level_t *>(respond(r, out));
        resp->level = r->type == OX_REQ_AUX_GET_MIC_LEVEL ? m_micLevel : m_speakerLevel;
        return true;
    }
    case OX_REQ_AUX_SET_MIC_LEVEL:
        m_micLevel = req<ox_req_aux_set_mic_level_t>(r)->level;
        respond(r, out);
        return true;
    case OX_REQ_AUX_SET_SPEAKER_LEVEL:
        m_speakerLevel = req<ox_req_aux_set_speaker_level_t>(r)->level;
        respond(r, out);
        return true;
    case OX_REQ_AUX_CAPTURE_AUDIO_START:
        if (m_captureFailure) {
            respond(r, out, m_captureFailure);
            return true;
        }
        m_captureRunning = true;
        m_captureLoop = req<ox_req_aux_capture_audio_start_t>(r)->loop_to_render != 0;
        respond(r, out);
        return true;
    case OX_REQ_AUX_CAPTURE_AUDIO_STOP:
    case OX_REQ_AUX_RENDER_AUDIO_STOP: {
        bool wasRunning = metersRunning();
        if (r->type == OX_REQ_AUX_CAPTURE_AUDIO_STOP)
            m_captureRunning = m_captureLoop = false;
        else
            m_renderRunning = false;
        respond(r, out);
        if (wasRunning && !metersRunning())
            evAudio(0, 0, out);
        return true;
    }
    case OX_REQ_AUX_RENDER_AUDIO_START: {
        struct stat info {
        };
        const char *path = req<ox_req_aux_render_audio_start_t>(r)->sound_file_path;
        if (!path || ::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
            respond(r, out, 1043);
            return true;
        }
        m_renderRunning = true;
        respond(r, out);
        return true;
    }
    case OX_REQ_AUX_GET_VAD_PROPERTIES: {
        auto *resp = reinterpret_cast<ox_resp_aux_get_vad_properties_t *>(respond(r, out));
        resp->hangover_ms = m_vadHangover;
        resp->sensitivity = m_vadSensitivity;
        resp->noise_floor = m_vadNoiseFloor;
        return true;
    }
    case OX_REQ_AUX_SET_VAD_PROPERTIES: {
        auto *q = req<ox_req_aux_set_vad_properties_t>(r);
        if (q->hangover_ms >= 0)
            m_vadHangover = q->hangover_ms;
        if (q->sensitivity >= 0)
            m_vadSensitivity = q->sensitivity;
        if (q->noise_floor >= 0)
            m_vadNoiseFloor = q->noise_floor;
        respond(r, out);
        return true;
    }
    case OX_REQ_AUX_GLOBAL_MONITOR_KEYBOARD_MOUSE: {
        auto *q = req<ox_req_aux_global_monitor_keyboard_mouse_t>(r);
        std::string name = text(q->binding_name);
        if (q->key_count < 0 || q->key_count > OX_MAX_KEY_CODES || name.empty()) {
            respond(r, out, 1001);
            return true;
        }
        if (q->key_count == 0)
            m_bindings.erase(name);
        else
            m_bindings[name] = std::vector<int>(q->key_codes, q->key_codes + q->key_count);
        respond(r, out);
        return true;
    }
    default:
        return false;
    }
}

void World::setDevices(int kind, const oxc_device_spec_t *devices, int count, const std::string &osDefault, Outbox &out)
{
    DeviceList &list = kind == 0 ? m_capture : m_render;
    list.devices.clear();
    for (int i = 0; devices && i < count; ++i)
        list.devices.push_back(Device{text(devices[i].id), text(devices[i].name), devices[i].type});
    list.osDefault = osDefault;
    bool currentKnown =
        std::any_of(list.devices.begin(), list.devices.end(), [&](const Device &d) { return d.id == list.current; });
    if (!currentKnown)
        list.current = kSystemDevice;
    auto *e = event<ox_evt_audio_device_hot_swap_t>(OX_EVT_AUDIO_DEVICE_HOT_SWAP);
    e->device_kind = kind == 0 ? 0 : 1;
    out.add(e);
}

bool World::keyEvent(const std::string &binding, bool down, Outbox &out)
{
    auto *e = event<ox_evt_keyboard_mouse_t>(OX_EVT_KEYBOARD_MOUSE);
    e->binding_name = RecordTable::dup(binding);
    e->is_down = down ? 1 : 0;
    out.add(e);
    if (!m_bindings.count(binding))
        return false;
    if (down)
        m_heldBindings.insert(binding);
    else
        m_heldBindings.erase(binding);
    updateSpeaking(out);
    return true;
}

void World::meterTick(Outbox &out)
{
    static const double cycle[] = {0.05, 0.25, 0.60, 0.35};
    double level = cycle[m_tick % 4];
    ++m_tick;
    evAudio(m_captureRunning ? level : 0, (m_renderRunning || (m_captureRunning && m_captureLoop)) ? level : 0, out);
}

void World::updateSpeaking(Outbox &out)
{
    // An account speaks while a registered push-to-talk binding is held, or
    // a simulated voice is on, with the microphone open.
    bool speaking = (!m_heldBindings.empty() || m_simulatedVoice) && !m_micMuted;
    if (speaking == m_speaking)
        return;
    m_speaking = speaking;
    for (auto &entry : m_sessions) {
        Session &s = entry.second;
        if (!s.channel || !s.audio)
            continue;
        const std::string uri = m_accounts[s.account].uri;
        for (Member &m : channel(s.key).present)
            if (!m.simulated && m.account == s.account) {
                m.speaking = speaking ? 1 : 0;
                m.energy = speaking ? 0.6 : 0;
                Member copy = m;
                for (Session *o : sessionsOn(s.key))
                    evParticipantUpdated(*o, copy, out);
            }
        if (shared())
            tell(WireObject()
                     .set("op", "speak")
                     .set("channel", s.key)
                     .set("uri", uri)
                     .set("speaking", speaking ? 1 : 0));
    }
}

} // namespace ostrelsdk
