// The trace channels, each declared once with its default: whether its
// lines are printed when the configuration ([trace]<NAME>) does not say.
// A trace site names only the channel, QZ_TRACE(FILE, ("opened %s", name)),
// and every site of a channel shares its one name string, the key of the
// channel cache.
//
// A new channel is one more line QZ_CHANNEL(NAME, default) here, in
// alphabetical order: upper-case service words, on by default, with a
// _VERBOSE twin that is off (SOUND, SOUND_VERBOSE). A site naming a channel
// that is not in this list does not compile.
#ifndef QZTRACE_CHANNELS_H
#define QZTRACE_CHANNELS_H

// clang-format off
#define QZ_TRACE_CHANNELS(QZ_CHANNEL) \
    QZ_CHANNEL(ACCELEROMETER,         true) \
    QZ_CHANNEL(ACCELEROMETER_VERBOSE, false) \
    QZ_CHANNEL(AUDIO,                 true) \
    QZ_CHANNEL(AUDIO_VERBOSE,         false) \
    QZ_CHANNEL(CALLBACKS_VERBOSE,     false) \
    QZ_CHANNEL(CAMERA,                true) \
    QZ_CHANNEL(COMPASS,               true) \
    QZ_CHANNEL(COMPR_VERBOSE,         false) \
    QZ_CHANNEL(CONFIG,                true) \
    QZ_CHANNEL(CONFIG_VERBOSE,        false) \
    QZ_CHANNEL(CONTACTS,              true) \
    QZ_CHANNEL(CRYPTO,                true) \
    QZ_CHANNEL(CRYPTO_VERBOSE,        false) \
    QZ_CHANNEL(DEBUG,                 true) \
    QZ_CHANNEL(DEBUG_VERBOSE,         false) \
    QZ_CHANNEL(DEFAULT,               true) \
    QZ_CHANNEL(DEVICE,                true) \
    QZ_CHANNEL(DEVICE_VERBOSE,        false) \
    QZ_CHANNEL(EXT,                   true) \
    QZ_CHANNEL(EXT_VERBOSE,           false) \
    QZ_CHANNEL(FIBRE,                 true) \
    QZ_CHANNEL(FIBRE_VERBOSE,         false) \
    QZ_CHANNEL(FILE,                  true) \
    QZ_CHANNEL(FILE_VERBOSE,          false) \
    QZ_CHANNEL(GL,                    true) \
    QZ_CHANNEL(K4X,                   false) \
    QZ_CHANNEL(K4X_API,               false) \
    QZ_CHANNEL(K4X_LOCK,              false) \
    QZ_CHANNEL(KEYBOARD,              true) \
    QZ_CHANNEL(KEYBOARD_VERBOSE,      false) \
    QZ_CHANNEL(LOADER,                true) \
    QZ_CHANNEL(LOADER_MEMORY,         false) \
    QZ_CHANNEL(LOADER_VERBOSE,        false) \
    QZ_CHANNEL(LOCATION,              true) \
    QZ_CHANNEL(MEMORY,                true) \
    QZ_CHANNEL(MEMORY_VERBOSE,        false) \
    QZ_CHANNEL(POINTER,               true) \
    QZ_CHANNEL(POINTER_VERBOSE,       false) \
    QZ_CHANNEL(REMOTE,                true) \
    QZ_CHANNEL(REMOTE_VERBOSE,        false) \
    QZ_CHANNEL(SECSTORE_VERBOSE,      false) \
    QZ_CHANNEL(SMS,                   true) \
    QZ_CHANNEL(SMS_VERBOSE,           false) \
    QZ_CHANNEL(SOCKET,                true) \
    QZ_CHANNEL(SOCKET_VERBOSE,        false) \
    QZ_CHANNEL(SOUND,                 true) \
    QZ_CHANNEL(SOUNDRECORD,           true) \
    QZ_CHANNEL(SOUND_VERBOSE,         false) \
    QZ_CHANNEL(SURFACE,               true) \
    QZ_CHANNEL(SURFACE_VERBOSE,       false) \
    QZ_CHANNEL(VIBRA_VERBOSE,         false) \
    QZ_CHANNEL(VIDEO,                 true) \
    QZ_CHANNEL(VIDEO_VERBOSE,         false) \
    QZ_CHANNEL(WINDOW,                true) \
    QZ_CHANNEL(ZEROCONF,              true)
// clang-format on

#endif
