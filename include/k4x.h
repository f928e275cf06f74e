/* The k4x device API as an application sees it. */
#ifndef K4X_H
#define K4X_H

#include "k4x/k4x_types.h"
#include "k4x/k4x_slots.h"
#include "k4x/k4x_errors.h"
#include "k4x/k4x_accelerometer.h"
#include "k4x/k4x_audio.h"
#include "k4x/k4x_camera.h"
#include "k4x/k4x_compass.h"
#include "k4x/k4x_compression.h"
#include "k4x/k4x_contacts.h"
#include "k4x/k4x_config.h"
#include "k4x/k4x_crypto.h"
#include "k4x/k4x_debug.h"
#include "k4x/k4x_device.h"
#include "k4x/k4x_ext.h"
#include "k4x/k4x_file.h"
#include "k4x/k4x_gl.h"
#include "k4x/k4x_inet.h"
#include "k4x/k4x_keyboard.h"
#include "k4x/k4x_memory.h"
#include "k4x/k4x_pointer.h"
#include "k4x/k4x_securestorage.h"
#include "k4x/k4x_socket.h"
#include "k4x/k4x_sound.h"
#include "k4x/k4x_surface.h"
#include "k4x/k4x_timer.h"
#include "k4x/k4x_vibra.h"
#include "k4x/k4x_video.h"
#include "k4x/k4x_window.h"
#include "k4x/k4x_zeroconf.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Provided by the application: runs on its own stack after the kit has
   received the API table. Returning ends the application. */
void k4xAppMain(void);

#ifdef __cplusplus
}
#endif

#endif
