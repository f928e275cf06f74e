/* The API table's slot list, in slot order: K4X_SLOT(index, name, flags).
 * The order is the byte order of the names; 404-407 are reserved and keep
 * their places. Flags: bits 0-3 result size in bytes as stored (i386),
 * 0x10 handed to the thunk maker, 0x20 EGL/GL function, 0x40 takes no
 * global API lock. Both the runtime's table builder and the application
 * kit expand this one list, so slot indices cannot drift apart.
 * Include with K4X_SLOT defined; the file undefines nothing. The two halves
 * are lists of their own: 0-260 the EGL and OpenGL ES functions, 261-510
 * the k4x functions. */
#define K4X_API_SLOT_COUNT 511
/* clang-format off */
#define K4X_API_SLOTS(K4X_SLOT) K4X_API_SLOTS_GLES(K4X_SLOT) K4X_API_SLOTS_K4X(K4X_SLOT)
/* Flags add up: eglBindAPI's 0x34 is 0x20 + 0x10 + 4 result bytes, a void function has size 0
   (0x30), and glIsBuffer's GLboolean is one byte (0x31), whereas an EGLBoolean takes four.
   Functions with five or more parameters, such as glFrustumf, lack 0x10, and so does
   eglSwapBuffers with its two. In byte order capitals come before small letters, which puts
   glGenTextures (106) ahead of glGenerateMipmap (107). Each line but the last needs its trailing
   backslash, with nothing after it, or the macro ends early. */
#define K4X_API_SLOTS_GLES(K4X_SLOT) \
    K4X_SLOT(  0, eglBindAPI,                        0x34) \
    K4X_SLOT(  1, eglBindTexImage,                   0x34) \
    K4X_SLOT(  2, eglChooseConfig,                   0x24) \
    K4X_SLOT(  3, eglCopyBuffers,                    0x34) \
    K4X_SLOT(  4, eglCreateContext,                  0x34) \
    K4X_SLOT(  5, eglCreatePbufferFromClientBuffer,  0x24) \
    K4X_SLOT(  6, eglCreatePbufferSurface,           0x34) \
    K4X_SLOT(  7, eglCreatePixmapSurface,            0x34) \
    K4X_SLOT(  8, eglCreateWindowSurface,            0x34) \
    K4X_SLOT(  9, eglDestroyContext,                 0x34) \
    K4X_SLOT( 10, eglDestroySurface,                 0x34) \
    K4X_SLOT( 11, eglGetConfigAttrib,                0x34) \
    K4X_SLOT( 12, eglGetConfigs,                     0x34) \
    K4X_SLOT( 13, eglGetCurrentContext,              0x34) \
    K4X_SLOT( 14, eglGetCurrentDisplay,              0x34) \
    K4X_SLOT( 15, eglGetCurrentSurface,              0x34) \
    K4X_SLOT( 16, eglGetDisplay,                     0x34) \
    K4X_SLOT( 17, eglGetError,                       0x34) \
    K4X_SLOT( 18, eglGetProcAddress,                 0x34) \
    K4X_SLOT( 19, eglInitialize,                     0x34) \
    K4X_SLOT( 20, eglMakeCurrent,                    0x34) \
    K4X_SLOT( 21, eglQueryAPI,                       0x34) \
    K4X_SLOT( 22, eglQueryContext,                   0x34) \
    K4X_SLOT( 23, eglQueryString,                    0x34) \
    K4X_SLOT( 24, eglQuerySurface,                   0x34) \
    K4X_SLOT( 25, eglReleaseTexImage,                0x34) \
    K4X_SLOT( 26, eglReleaseThread,                  0x34) \
    K4X_SLOT( 27, eglSurfaceAttrib,                  0x34) \
    K4X_SLOT( 28, eglSwapBuffers,                    0x24) \
    K4X_SLOT( 29, eglSwapInterval,                   0x34) \
    K4X_SLOT( 30, eglTerminate,                      0x34) \
    K4X_SLOT( 31, eglWaitClient,                     0x34) \
    K4X_SLOT( 32, eglWaitGL,                         0x34) \
    K4X_SLOT( 33, eglWaitNative,                     0x34) \
    K4X_SLOT( 34, glActiveTexture,                   0x30) \
    K4X_SLOT( 35, glAlphaFunc,                       0x30) \
    K4X_SLOT( 36, glAlphaFuncx,                      0x30) \
    K4X_SLOT( 37, glAttachShader,                    0x30) \
    K4X_SLOT( 38, glBindAttribLocation,              0x30) \
    K4X_SLOT( 39, glBindBuffer,                      0x30) \
    K4X_SLOT( 40, glBindFramebuffer,                 0x30) \
    K4X_SLOT( 41, glBindRenderbuffer,                0x30) \
    K4X_SLOT( 42, glBindTexture,                     0x30) \
    K4X_SLOT( 43, glBlendColor,                      0x30) \
    K4X_SLOT( 44, glBlendEquation,                   0x30) \
    K4X_SLOT( 45, glBlendEquationSeparate,           0x30) \
    K4X_SLOT( 46, glBlendFunc,                       0x30) \
    K4X_SLOT( 47, glBlendFuncSeparate,               0x30) \
    K4X_SLOT( 48, glBufferData,                      0x30) \
    K4X_SLOT( 49, glBufferSubData,                   0x30) \
    K4X_SLOT( 50, glCheckFramebufferStatus,          0x34) \
    K4X_SLOT( 51, glClear,                           0x30) \
    K4X_SLOT( 52, glClearColor,                      0x30) \
    K4X_SLOT( 53, glClearColorx,                     0x30) \
    K4X_SLOT( 54, glClearDepthf,                     0x30) \
    K4X_SLOT( 55, glClearDepthx,                     0x30) \
    K4X_SLOT( 56, glClearStencil,                    0x30) \
    K4X_SLOT( 57, glClientActiveTexture,             0x30) \
    K4X_SLOT( 58, glClipPlanef,                      0x30) \
    K4X_SLOT( 59, glClipPlanex,                      0x30) \
    K4X_SLOT( 60, glColor4f,                         0x30) \
    K4X_SLOT( 61, glColor4x,                         0x30) \
    K4X_SLOT( 62, glColorMask,                       0x30) \
    K4X_SLOT( 63, glColorPointer,                    0x30) \
    K4X_SLOT( 64, glCompileShader,                   0x30) \
    K4X_SLOT( 65, glCompressedTexImage2D,            0x20) \
    K4X_SLOT( 66, glCompressedTexSubImage2D,         0x20) \
    K4X_SLOT( 67, glCopyTexImage2D,                  0x20) \
    K4X_SLOT( 68, glCopyTexSubImage2D,               0x20) \
    K4X_SLOT( 69, glCreateProgram,                   0x34) \
    K4X_SLOT( 70, glCreateShader,                    0x34) \
    K4X_SLOT( 71, glCullFace,                        0x30) \
    K4X_SLOT( 72, glCurrentPaletteMatrixOES,         0x30) \
    K4X_SLOT( 73, glDeleteBuffers,                   0x30) \
    K4X_SLOT( 74, glDeleteFramebuffers,              0x30) \
    K4X_SLOT( 75, glDeleteProgram,                   0x30) \
    K4X_SLOT( 76, glDeleteRenderbuffers,             0x30) \
    K4X_SLOT( 77, glDeleteShader,                    0x30) \
    K4X_SLOT( 78, glDeleteTextures,                  0x30) \
    K4X_SLOT( 79, glDepthFunc,                       0x30) \
    K4X_SLOT( 80, glDepthMask,                       0x30) \
    K4X_SLOT( 81, glDepthRangef,                     0x30) \
    K4X_SLOT( 82, glDepthRangex,                     0x30) \
    K4X_SLOT( 83, glDetachShader,                    0x30) \
    K4X_SLOT( 84, glDisable,                         0x30) \
    K4X_SLOT( 85, glDisableClientState,              0x30) \
    K4X_SLOT( 86, glDisableVertexAttribArray,        0x30) \
    K4X_SLOT( 87, glDrawArrays,                      0x30) \
    K4X_SLOT( 88, glDrawElements,                    0x30) \
    K4X_SLOT( 89, glEnable,                          0x30) \
    K4X_SLOT( 90, glEnableClientState,               0x30) \
    K4X_SLOT( 91, glEnableVertexAttribArray,         0x30) \
    K4X_SLOT( 92, glFinish,                          0x30) \
    K4X_SLOT( 93, glFlush,                           0x30) \
    K4X_SLOT( 94, glFogf,                            0x30) \
    K4X_SLOT( 95, glFogfv,                           0x30) \
    K4X_SLOT( 96, glFogx,                            0x30) \
    K4X_SLOT( 97, glFogxv,                           0x30) \
    K4X_SLOT( 98, glFramebufferRenderbuffer,         0x30) \
    K4X_SLOT( 99, glFramebufferTexture2D,            0x20) \
    K4X_SLOT(100, glFrontFace,                       0x30) \
    K4X_SLOT(101, glFrustumf,                        0x20) \
    K4X_SLOT(102, glFrustumx,                        0x20) \
    K4X_SLOT(103, glGenBuffers,                      0x30) \
    K4X_SLOT(104, glGenFramebuffers,                 0x30) \
    K4X_SLOT(105, glGenRenderbuffers,                0x30) \
    K4X_SLOT(106, glGenTextures,                     0x30) \
    K4X_SLOT(107, glGenerateMipmap,                  0x30) \
    K4X_SLOT(108, glGetActiveAttrib,                 0x20) \
    K4X_SLOT(109, glGetActiveUniform,                0x20) \
    K4X_SLOT(110, glGetAttachedShaders,              0x30) \
    K4X_SLOT(111, glGetAttribLocation,               0x34) \
    K4X_SLOT(112, glGetBooleanv,                     0x30) \
    K4X_SLOT(113, glGetBufferParameteriv,            0x30) \
    K4X_SLOT(114, glGetClipPlanef,                   0x30) \
    K4X_SLOT(115, glGetClipPlanex,                   0x30) \
    K4X_SLOT(116, glGetError,                        0x34) \
    K4X_SLOT(117, glGetFixedv,                       0x30) \
    K4X_SLOT(118, glGetFloatv,                       0x30) \
    K4X_SLOT(119, glGetFramebufferAttachmentParameteriv, 0x30) \
    K4X_SLOT(120, glGetIntegerv,                     0x30) \
    K4X_SLOT(121, glGetLightfv,                      0x30) \
    K4X_SLOT(122, glGetLightxv,                      0x30) \
    K4X_SLOT(123, glGetMaterialfv,                   0x30) \
    K4X_SLOT(124, glGetMaterialxv,                   0x30) \
    K4X_SLOT(125, glGetPointerv,                     0x30) \
    K4X_SLOT(126, glGetProgramInfoLog,               0x30) \
    K4X_SLOT(127, glGetProgramiv,                    0x30) \
    K4X_SLOT(128, glGetRenderbufferParameteriv,      0x30) \
    K4X_SLOT(129, glGetShaderInfoLog,                0x30) \
    K4X_SLOT(130, glGetShaderPrecisionFormat,        0x30) \
    K4X_SLOT(131, glGetShaderSource,                 0x30) \
    K4X_SLOT(132, glGetShaderiv,                     0x30) \
    K4X_SLOT(133, glGetString,                       0x34) \
    K4X_SLOT(134, glGetTexEnvfv,                     0x30) \
    K4X_SLOT(135, glGetTexParameterfv,               0x30) \
    K4X_SLOT(136, glGetTexParameteriv,               0x30) \
    K4X_SLOT(137, glGetUniformLocation,              0x34) \
    K4X_SLOT(138, glGetUniformfv,                    0x30) \
    K4X_SLOT(139, glGetUniformiv,                    0x30) \
    K4X_SLOT(140, glGetVertexAttribPointerv,         0x30) \
    K4X_SLOT(141, glGetVertexAttribfv,               0x30) \
    K4X_SLOT(142, glGetVertexAttribiv,               0x30) \
    K4X_SLOT(143, glHint,                            0x30) \
    K4X_SLOT(144, glIsBuffer,                        0x31) \
    K4X_SLOT(145, glIsEnabled,                       0x31) \
    K4X_SLOT(146, glIsFramebuffer,                   0x31) \
    K4X_SLOT(147, glIsProgram,                       0x31) \
    K4X_SLOT(148, glIsRenderbuffer,                  0x31) \
    K4X_SLOT(149, glIsShader,                        0x31) \
    K4X_SLOT(150, glIsTexture,                       0x31) \
    K4X_SLOT(151, glLightModelf,                     0x30) \
    K4X_SLOT(152, glLightModelfv,                    0x30) \
    K4X_SLOT(153, glLightModelx,                     0x30) \
    K4X_SLOT(154, glLightModelxv,                    0x30) \
    K4X_SLOT(155, glLightf,                          0x30) \
    K4X_SLOT(156, glLightfv,                         0x30) \
    K4X_SLOT(157, glLightx,                          0x30) \
    K4X_SLOT(158, glLightxv,                         0x30) \
    K4X_SLOT(159, glLineWidth,                       0x30) \
    K4X_SLOT(160, glLineWidthx,                      0x30) \
    K4X_SLOT(161, glLinkProgram,                     0x30) \
    K4X_SLOT(162, glLoadIdentity,                    0x30) \
    K4X_SLOT(163, glLoadMatrixf,                     0x30) \
    K4X_SLOT(164, glLoadMatrixx,                     0x30) \
    K4X_SLOT(165, glLogicOp,                         0x30) \
    K4X_SLOT(166, glMaterialf,                       0x30) \
    K4X_SLOT(167, glMaterialfv,                      0x30) \
    K4X_SLOT(168, glMaterialx,                       0x30) \
    K4X_SLOT(169, glMaterialxv,                      0x30) \
    K4X_SLOT(170, glMatrixIndexPointerOES,           0x30) \
    K4X_SLOT(171, glMatrixMode,                      0x30) \
    K4X_SLOT(172, glMultMatrixf,                     0x30) \
    K4X_SLOT(173, glMultMatrixx,                     0x30) \
    K4X_SLOT(174, glMultiTexCoord4f,                 0x20) \
    K4X_SLOT(175, glMultiTexCoord4x,                 0x20) \
    K4X_SLOT(176, glNormal3f,                        0x30) \
    K4X_SLOT(177, glNormal3x,                        0x30) \
    K4X_SLOT(178, glNormalPointer,                   0x30) \
    K4X_SLOT(179, glOrthof,                          0x20) \
    K4X_SLOT(180, glOrthox,                          0x20) \
    K4X_SLOT(181, glPixelStorei,                     0x30) \
    K4X_SLOT(182, glPointParameterf,                 0x30) \
    K4X_SLOT(183, glPointParameterfv,                0x30) \
    K4X_SLOT(184, glPointParameterx,                 0x30) \
    K4X_SLOT(185, glPointParameterxv,                0x30) \
    K4X_SLOT(186, glPointSize,                       0x30) \
    K4X_SLOT(187, glPointSizePointerOES,             0x30) \
    K4X_SLOT(188, glPointSizex,                      0x30) \
    K4X_SLOT(189, glPolygonOffset,                   0x30) \
    K4X_SLOT(190, glPolygonOffsetx,                  0x30) \
    K4X_SLOT(191, glPopMatrix,                       0x30) \
    K4X_SLOT(192, glPushMatrix,                      0x30) \
    K4X_SLOT(193, glReadPixels,                      0x20) \
    K4X_SLOT(194, glReleaseShaderCompiler,           0x30) \
    K4X_SLOT(195, glRenderbufferStorage,             0x30) \
    K4X_SLOT(196, glRotatef,                         0x30) \
    K4X_SLOT(197, glRotatex,                         0x30) \
    K4X_SLOT(198, glSampleCoveragex,                 0x30) \
    K4X_SLOT(199, glScalef,                          0x30) \
    K4X_SLOT(200, glScalex,                          0x30) \
    K4X_SLOT(201, glScissor,                         0x30) \
    K4X_SLOT(202, glShadeModel,                      0x30) \
    K4X_SLOT(203, glShaderBinary,                    0x20) \
    K4X_SLOT(204, glShaderSource,                    0x30) \
    K4X_SLOT(205, glStencilFunc,                     0x30) \
    K4X_SLOT(206, glStencilFuncSeparate,             0x30) \
    K4X_SLOT(207, glStencilMask,                     0x30) \
    K4X_SLOT(208, glStencilMaskSeparate,             0x30) \
    K4X_SLOT(209, glStencilOp,                       0x30) \
    K4X_SLOT(210, glStencilOpSeparate,               0x30) \
    K4X_SLOT(211, glTexCoordPointer,                 0x30) \
    K4X_SLOT(212, glTexEnvf,                         0x30) \
    K4X_SLOT(213, glTexEnvfv,                        0x30) \
    K4X_SLOT(214, glTexEnvi,                         0x30) \
    K4X_SLOT(215, glTexEnviv,                        0x30) \
    K4X_SLOT(216, glTexEnvx,                         0x30) \
    K4X_SLOT(217, glTexEnvxv,                        0x30) \
    K4X_SLOT(218, glTexImage2D,                      0x20) \
    K4X_SLOT(219, glTexParameterf,                   0x30) \
    K4X_SLOT(220, glTexParameterfv,                  0x30) \
    K4X_SLOT(221, glTexParameteri,                   0x30) \
    K4X_SLOT(222, glTexParameteriv,                  0x30) \
    K4X_SLOT(223, glTexParameterx,                   0x30) \
    K4X_SLOT(224, glTexParameterxv,                  0x30) \
    K4X_SLOT(225, glTexSubImage2D,                   0x20) \
    K4X_SLOT(226, glTranslatef,                      0x30) \
    K4X_SLOT(227, glTranslatex,                      0x30) \
    K4X_SLOT(228, glUniform1f,                       0x30) \
    K4X_SLOT(229, glUniform1fv,                      0x30) \
    K4X_SLOT(230, glUniform1i,                       0x30) \
    K4X_SLOT(231, glUniform1iv,                      0x30) \
    K4X_SLOT(232, glUniform2f,                       0x30) \
    K4X_SLOT(233, glUniform2fv,                      0x30) \
    K4X_SLOT(234, glUniform2i,                       0x30) \
    K4X_SLOT(235, glUniform2iv,                      0x30) \
    K4X_SLOT(236, glUniform3f,                       0x30) \
    K4X_SLOT(237, glUniform3fv,                      0x30) \
    K4X_SLOT(238, glUniform3i,                       0x30) \
    K4X_SLOT(239, glUniform3iv,                      0x30) \
    K4X_SLOT(240, glUniform4f,                       0x20) \
    K4X_SLOT(241, glUniform4fv,                      0x30) \
    K4X_SLOT(242, glUniform4i,                       0x20) \
    K4X_SLOT(243, glUniform4iv,                      0x30) \
    K4X_SLOT(244, glUniformMatrix2fv,                0x30) \
    K4X_SLOT(245, glUniformMatrix3fv,                0x30) \
    K4X_SLOT(246, glUniformMatrix4fv,                0x30) \
    K4X_SLOT(247, glUseProgram,                      0x30) \
    K4X_SLOT(248, glValidateProgram,                 0x30) \
    K4X_SLOT(249, glVertexAttrib1f,                  0x30) \
    K4X_SLOT(250, glVertexAttrib1fv,                 0x30) \
    K4X_SLOT(251, glVertexAttrib2f,                  0x30) \
    K4X_SLOT(252, glVertexAttrib2fv,                 0x30) \
    K4X_SLOT(253, glVertexAttrib3f,                  0x30) \
    K4X_SLOT(254, glVertexAttrib3fv,                 0x30) \
    K4X_SLOT(255, glVertexAttrib4f,                  0x20) \
    K4X_SLOT(256, glVertexAttrib4fv,                 0x30) \
    K4X_SLOT(257, glVertexAttribPointer,             0x20) \
    K4X_SLOT(258, glVertexPointer,                   0x30) \
    K4X_SLOT(259, glViewport,                        0x30) \
    K4X_SLOT(260, glWeightPointerOES,                0x30)
/* Continues at 261, and its 250 entries bring the total to K4X_API_SLOT_COUNT. A name inserted in
   the middle would shift the later indices, which callers of the table depend on. The size must
   match the declared result: k4xKeyboardGetChar returns u16 (0x02), and pointers count as 4
   because sizes are those of i386. k4xTimerGetMs has 0x58, that is 0x40 + 0x10 + 8: an 8-byte
   result without the global lock, an exemption shared only with k4xTimerGetInt and k4xTimerGetUST.
   The k4xGL functions do not carry 0x20. The k4xReserved names stand outside the sort order to
   hold their places. */
#define K4X_API_SLOTS_K4X(K4X_SLOT) \
    K4X_SLOT(261, k4xAccelerometerGetError,          0x04) \
    K4X_SLOT(262, k4xAccelerometerGetErrorString,    0x04) \
    K4X_SLOT(263, k4xAccelerometerGetInt,            0x04) \
    K4X_SLOT(264, k4xAccelerometerGetX,              0x04) \
    K4X_SLOT(265, k4xAccelerometerGetY,              0x04) \
    K4X_SLOT(266, k4xAccelerometerGetZ,              0x04) \
    K4X_SLOT(267, k4xAccelerometerStart,             0x04) \
    K4X_SLOT(268, k4xAccelerometerStop,              0x00) \
    K4X_SLOT(269, k4xAudioGetError,                  0x04) \
    K4X_SLOT(270, k4xAudioGetErrorString,            0x04) \
    K4X_SLOT(271, k4xAudioGetInt,                    0x04) \
    K4X_SLOT(272, k4xAudioIsCodecSupported,          0x04) \
    K4X_SLOT(273, k4xAudioIsPlaying,                 0x14) \
    K4X_SLOT(274, k4xAudioPause,                     0x04) \
    K4X_SLOT(275, k4xAudioPlay,                      0x04) \
    K4X_SLOT(276, k4xAudioPlayFromBuffer,            0x04) \
    K4X_SLOT(277, k4xAudioRegister,                  0x04) \
    K4X_SLOT(278, k4xAudioResume,                    0x04) \
    K4X_SLOT(279, k4xAudioSetInt,                    0x04) \
    K4X_SLOT(280, k4xAudioStop,                      0x00) \
    K4X_SLOT(281, k4xAudioUnRegister,                0x04) \
    K4X_SLOT(282, k4xCameraGetError,                 0x04) \
    K4X_SLOT(283, k4xCameraGetErrorString,           0x04) \
    K4X_SLOT(284, k4xCameraGetInt,                   0x04) \
    K4X_SLOT(285, k4xCameraRegister,                 0x04) \
    K4X_SLOT(286, k4xCameraStart,                    0x04) \
    K4X_SLOT(287, k4xCameraStop,                     0x04) \
    K4X_SLOT(288, k4xCameraUnRegister,               0x04) \
    K4X_SLOT(289, k4xCompressionDecomp,              0x04) \
    K4X_SLOT(290, k4xCompressionDecompFinal,         0x04) \
    K4X_SLOT(291, k4xCompressionDecompInit,          0x04) \
    K4X_SLOT(292, k4xCompressionDecompRead,          0x04) \
    K4X_SLOT(293, k4xCompressionGetError,            0x04) \
    K4X_SLOT(294, k4xCompressionGetErrorString,      0x04) \
    K4X_SLOT(295, k4xConfigGetError,                 0x04) \
    K4X_SLOT(296, k4xConfigGetErrorString,           0x04) \
    K4X_SLOT(297, k4xConfigGetInt,                   0x04) \
    K4X_SLOT(298, k4xConfigGetIntHash,               0x04) \
    K4X_SLOT(299, k4xConfigGetString,                0x04) \
    K4X_SLOT(300, k4xConfigGetStringHash,            0x04) \
    K4X_SLOT(301, k4xCryptoGetError,                 0x04) \
    K4X_SLOT(302, k4xCryptoGetErrorString,           0x04) \
    K4X_SLOT(303, k4xCryptoRand,                     0x04) \
    K4X_SLOT(304, k4xCryptoSha1,                     0x04) \
    K4X_SLOT(305, k4xCryptoSha1Final,                0x04) \
    K4X_SLOT(306, k4xCryptoSha1Init,                 0x04) \
    K4X_SLOT(307, k4xCryptoSha1Update,               0x14) \
    K4X_SLOT(308, k4xCryptoVerifyRsa,                0x04) \
    K4X_SLOT(309, k4xDebugAssertShow,                0x04) \
    K4X_SLOT(310, k4xDebugErrorShow,                 0x04) \
    K4X_SLOT(311, k4xDebugGetError,                  0x04) \
    K4X_SLOT(312, k4xDebugGetErrorString,            0x04) \
    K4X_SLOT(313, k4xDebugGetInt,                    0x14) \
    K4X_SLOT(314, k4xDebugIsDebuggerPresent,         0x11) \
    K4X_SLOT(315, k4xDebugOutputString,              0x10) \
    K4X_SLOT(316, k4xDebugPrint,                     0x10) \
    K4X_SLOT(317, k4xDebugRegister,                  0x04) \
    K4X_SLOT(318, k4xDebugSetInt,                    0x14) \
    K4X_SLOT(319, k4xDebugTraceChannelSwitch,        0x11) \
    K4X_SLOT(320, k4xDebugTraceClearFile,            0x00) \
    K4X_SLOT(321, k4xDebugTraceFlush,                0x00) \
    K4X_SLOT(322, k4xDebugTraceLine,                 0x10) \
    K4X_SLOT(323, k4xDebugUnRegister,                0x04) \
    K4X_SLOT(324, k4xDeviceBacklightOn,              0x10) \
    K4X_SLOT(325, k4xDeviceCheckPauseRequest,        0x11) \
    K4X_SLOT(326, k4xDeviceCheckQuitRequest,         0x11) \
    K4X_SLOT(327, k4xDeviceExecPushNext,             0x04) \
    K4X_SLOT(328, k4xDeviceExit,                     0x00) \
    K4X_SLOT(329, k4xDeviceGetError,                 0x04) \
    K4X_SLOT(330, k4xDeviceGetErrorString,           0x04) \
    K4X_SLOT(331, k4xDeviceGetInt,                   0x14) \
    K4X_SLOT(332, k4xDeviceGetString,                0x14) \
    K4X_SLOT(333, k4xDeviceRegister,                 0x04) \
    K4X_SLOT(334, k4xDeviceRequestQuit,              0x00) \
    K4X_SLOT(335, k4xDeviceSetInt,                   0x14) \
    K4X_SLOT(336, k4xDeviceUnRegister,               0x04) \
    K4X_SLOT(337, k4xDeviceUnYield,                  0x00) \
    K4X_SLOT(338, k4xDeviceYield,                    0x08) \
    K4X_SLOT(339, k4xDeviceYieldUntilEvent,          0x00) \
    K4X_SLOT(340, k4xExtGet,                         0x04) \
    K4X_SLOT(341, k4xExtGetError,                    0x04) \
    K4X_SLOT(342, k4xExtGetErrorString,              0x04) \
    K4X_SLOT(343, k4xExtGetHash,                     0x04) \
    K4X_SLOT(344, k4xFileAddUserFileSys,             0x04) \
    K4X_SLOT(345, k4xFileCheckExists,                0x04) \
    K4X_SLOT(346, k4xFileClose,                      0x04) \
    K4X_SLOT(347, k4xFileDelete,                     0x04) \
    K4X_SLOT(348, k4xFileDeleteDirectory,            0x04) \
    K4X_SLOT(349, k4xFileEOF,                        0x04) \
    K4X_SLOT(350, k4xFileFlush,                      0x04) \
    K4X_SLOT(351, k4xFileGetChar,                    0x04) \
    K4X_SLOT(352, k4xFileGetError,                   0x04) \
    K4X_SLOT(353, k4xFileGetErrorString,             0x04) \
    K4X_SLOT(354, k4xFileGetFileInt,                 0x08) \
    K4X_SLOT(355, k4xFileGetFileString,              0x04) \
    K4X_SLOT(356, k4xFileGetFree,                    0x08) \
    K4X_SLOT(357, k4xFileGetInt,                     0x14) \
    K4X_SLOT(358, k4xFileGetLastWriteTime,           0x08) \
    K4X_SLOT(359, k4xFileGetSize,                    0x04) \
    K4X_SLOT(360, k4xFileListClose,                  0x04) \
    K4X_SLOT(361, k4xFileListDirectory,              0x04) \
    K4X_SLOT(362, k4xFileListNext,                   0x04) \
    K4X_SLOT(363, k4xFileMakeDirectory,              0x04) \
    K4X_SLOT(364, k4xFileOpen,                       0x04) \
    K4X_SLOT(365, k4xFileOpenFromMemory,             0x04) \
    K4X_SLOT(366, k4xFilePutChar,                    0x04) \
    K4X_SLOT(367, k4xFileRead,                       0x04) \
    K4X_SLOT(368, k4xFileReadString,                 0x04) \
    K4X_SLOT(369, k4xFileRemoveUserFileSys,          0x04) \
    K4X_SLOT(370, k4xFileRename,                     0x04) \
    K4X_SLOT(371, k4xFileSeek,                       0x04) \
    K4X_SLOT(372, k4xFileSetInt,                     0x04) \
    K4X_SLOT(373, k4xFileTell,                       0x04) \
    K4X_SLOT(374, k4xFileTruncate,                   0x04) \
    K4X_SLOT(375, k4xFileWrite,                      0x04) \
    K4X_SLOT(376, k4xFree,                           0x00) \
    K4X_SLOT(377, k4xFreeBase,                       0x10) \
    K4X_SLOT(378, k4xGLGetError,                     0x04) \
    K4X_SLOT(379, k4xGLGetErrorString,               0x04) \
    K4X_SLOT(380, k4xGLGetInt,                       0x04) \
    K4X_SLOT(381, k4xGLGetNativeWindow,              0x04) \
    K4X_SLOT(382, k4xGLUnavailable,                  0x04) \
    K4X_SLOT(383, k4xInetAton,                       0x14) \
    K4X_SLOT(384, k4xInetHtonl,                      0x14) \
    K4X_SLOT(385, k4xInetHtons,                      0x12) \
    K4X_SLOT(386, k4xInetLookup,                     0x04) \
    K4X_SLOT(387, k4xInetLookupCancel,               0x00) \
    K4X_SLOT(388, k4xInetNtoa,                       0x14) \
    K4X_SLOT(389, k4xInetNtohl,                      0x14) \
    K4X_SLOT(390, k4xInetNtohs,                      0x12) \
    K4X_SLOT(391, k4xInetToString,                   0x14) \
    K4X_SLOT(392, k4xKeyboardAnyKey,                 0x04) \
    K4X_SLOT(393, k4xKeyboardClearState,             0x10) \
    K4X_SLOT(394, k4xKeyboardGetChar,                0x02) \
    K4X_SLOT(395, k4xKeyboardGetDisplayName,         0x14) \
    K4X_SLOT(396, k4xKeyboardGetError,               0x04) \
    K4X_SLOT(397, k4xKeyboardGetErrorString,         0x04) \
    K4X_SLOT(398, k4xKeyboardGetInt,                 0x14) \
    K4X_SLOT(399, k4xKeyboardGetState,               0x14) \
    K4X_SLOT(400, k4xKeyboardRegister,               0x04) \
    K4X_SLOT(401, k4xKeyboardSetInt,                 0x04) \
    K4X_SLOT(402, k4xKeyboardUnRegister,             0x04) \
    K4X_SLOT(403, k4xKeyboardUpdate,                 0x04) \
    K4X_SLOT(404, k4xReserved404,                    0x00) \
    K4X_SLOT(405, k4xReserved405,                    0x00) \
    K4X_SLOT(406, k4xReserved406,                    0x00) \
    K4X_SLOT(407, k4xReserved407,                    0x00) \
    K4X_SLOT(408, k4xMalloc,                         0x04) \
    K4X_SLOT(409, k4xMallocBase,                     0x14) \
    K4X_SLOT(410, k4xMemoryGetError,                 0x04) \
    K4X_SLOT(411, k4xMemoryGetErrorString,           0x04) \
    K4X_SLOT(412, k4xMemoryGetInt,                   0x14) \
    K4X_SLOT(413, k4xMemoryGetUserMemMgr,            0x04) \
    K4X_SLOT(414, k4xMemoryHeapAddress,              0x04) \
    K4X_SLOT(415, k4xMemoryHeapCreate,               0x04) \
    K4X_SLOT(416, k4xMemoryHeapDestroy,              0x04) \
    K4X_SLOT(417, k4xMemorySetInt,                   0x14) \
    K4X_SLOT(418, k4xMemorySetUserMemMgr,            0x04) \
    K4X_SLOT(419, k4xPointerGetError,                0x04) \
    K4X_SLOT(420, k4xPointerGetErrorString,          0x04) \
    K4X_SLOT(421, k4xPointerGetInt,                  0x04) \
    K4X_SLOT(422, k4xPointerGetState,                0x14) \
    K4X_SLOT(423, k4xPointerGetTouchState,           0x04) \
    K4X_SLOT(424, k4xPointerGetTouchX,               0x04) \
    K4X_SLOT(425, k4xPointerGetTouchY,               0x04) \
    K4X_SLOT(426, k4xPointerGetX,                    0x14) \
    K4X_SLOT(427, k4xPointerGetY,                    0x14) \
    K4X_SLOT(428, k4xPointerRegister,                0x04) \
    K4X_SLOT(429, k4xPointerSetInt,                  0x04) \
    K4X_SLOT(430, k4xPointerUnRegister,              0x04) \
    K4X_SLOT(431, k4xPointerUpdate,                  0x04) \
    K4X_SLOT(432, k4xRealloc,                        0x04) \
    K4X_SLOT(433, k4xReallocBase,                    0x14) \
    K4X_SLOT(434, k4xSecureStorageGet,               0x04) \
    K4X_SLOT(435, k4xSecureStorageGetError,          0x04) \
    K4X_SLOT(436, k4xSecureStorageGetErrorString,    0x04) \
    K4X_SLOT(437, k4xSecureStoragePut,               0x04) \
    K4X_SLOT(438, k4xSocketAccept,                   0x04) \
    K4X_SLOT(439, k4xSocketBind,                     0x04) \
    K4X_SLOT(440, k4xSocketClose,                    0x04) \
    K4X_SLOT(441, k4xSocketConnect,                  0x04) \
    K4X_SLOT(442, k4xSocketCreate,                   0x04) \
    K4X_SLOT(443, k4xSocketGetError,                 0x04) \
    K4X_SLOT(444, k4xSocketGetErrorString,           0x04) \
    K4X_SLOT(445, k4xSocketGetInt,                   0x04) \
    K4X_SLOT(446, k4xSocketGetLocalName,             0x04) \
    K4X_SLOT(447, k4xSocketGetPeerName,              0x04) \
    K4X_SLOT(448, k4xSocketGetString,                0x04) \
    K4X_SLOT(449, k4xSocketListen,                   0x04) \
    K4X_SLOT(450, k4xSocketReadable,                 0x04) \
    K4X_SLOT(451, k4xSocketRecv,                     0x04) \
    K4X_SLOT(452, k4xSocketRecvFrom,                 0x04) \
    K4X_SLOT(453, k4xSocketSend,                     0x04) \
    K4X_SLOT(454, k4xSocketSendTo,                   0x04) \
    K4X_SLOT(455, k4xSocketWritable,                 0x04) \
    K4X_SLOT(456, k4xSoundChannelGetInt,             0x04) \
    K4X_SLOT(457, k4xSoundChannelPause,              0x14) \
    K4X_SLOT(458, k4xSoundChannelPlay,               0x04) \
    K4X_SLOT(459, k4xSoundChannelRegister,           0x14) \
    K4X_SLOT(460, k4xSoundChannelResume,             0x14) \
    K4X_SLOT(461, k4xSoundChannelSetInt,             0x14) \
    K4X_SLOT(462, k4xSoundChannelStop,               0x14) \
    K4X_SLOT(463, k4xSoundChannelUnRegister,         0x14) \
    K4X_SLOT(464, k4xSoundGetError,                  0x04) \
    K4X_SLOT(465, k4xSoundGetErrorString,            0x04) \
    K4X_SLOT(466, k4xSoundGetFreeChannel,            0x14) \
    K4X_SLOT(467, k4xSoundGetInt,                    0x04) \
    K4X_SLOT(468, k4xSoundPauseAllChannels,          0x00) \
    K4X_SLOT(469, k4xSoundResumeAllChannels,         0x00) \
    K4X_SLOT(470, k4xSoundSetInt,                    0x14) \
    K4X_SLOT(471, k4xSoundStopAllChannels,           0x00) \
    K4X_SLOT(472, k4xSurfaceConvertRGB,              0x14) \
    K4X_SLOT(473, k4xSurfaceGetError,                0x04) \
    K4X_SLOT(474, k4xSurfaceGetErrorString,          0x04) \
    K4X_SLOT(475, k4xSurfaceGetInt,                  0x14) \
    K4X_SLOT(476, k4xSurfaceInvalidate,              0x10) \
    K4X_SLOT(477, k4xSurfacePtr,                     0x14) \
    K4X_SLOT(478, k4xSurfaceRegister,                0x04) \
    K4X_SLOT(479, k4xSurfaceSetDisplayID,            0x04) \
    K4X_SLOT(480, k4xSurfaceSetup,                   0x04) \
    K4X_SLOT(481, k4xSurfaceShow,                    0x04) \
    K4X_SLOT(482, k4xSurfaceUnRegister,              0x04) \
    K4X_SLOT(483, k4xTimerCancelTimer,               0x04) \
    K4X_SLOT(484, k4xTimerGetError,                  0x04) \
    K4X_SLOT(485, k4xTimerGetErrorString,            0x04) \
    K4X_SLOT(486, k4xTimerGetInt,                    0x54) \
    K4X_SLOT(487, k4xTimerGetLocaltimeOffset,        0x18) \
    K4X_SLOT(488, k4xTimerGetMs,                     0x58) \
    K4X_SLOT(489, k4xTimerGetUST,                    0x58) \
    K4X_SLOT(490, k4xTimerGetUTC,                    0x18) \
    K4X_SLOT(491, k4xTimerSetTimer,                  0x04) \
    K4X_SLOT(492, k4xVibraGetError,                  0x04) \
    K4X_SLOT(493, k4xVibraGetErrorString,            0x04) \
    K4X_SLOT(494, k4xVibraGetInt,                    0x14) \
    K4X_SLOT(495, k4xVibraSetInt,                    0x14) \
    K4X_SLOT(496, k4xVibraStop,                      0x00) \
    K4X_SLOT(497, k4xVibraVibrate,                   0x14) \
    K4X_SLOT(498, k4xVideoGetError,                  0x04) \
    K4X_SLOT(499, k4xVideoGetErrorString,            0x04) \
    K4X_SLOT(500, k4xVideoGetInt,                    0x14) \
    K4X_SLOT(501, k4xVideoIsCodecSupported,          0x04) \
    K4X_SLOT(502, k4xVideoIsPlaying,                 0x14) \
    K4X_SLOT(503, k4xVideoPause,                     0x04) \
    K4X_SLOT(504, k4xVideoPlay,                      0x04) \
    K4X_SLOT(505, k4xVideoPlayFromBuffer,            0x04) \
    K4X_SLOT(506, k4xVideoRegister,                  0x04) \
    K4X_SLOT(507, k4xVideoResume,                    0x04) \
    K4X_SLOT(508, k4xVideoSetInt,                    0x04) \
    K4X_SLOT(509, k4xVideoStop,                      0x00) \
    K4X_SLOT(510, k4xVideoUnRegister,                0x04)
/* clang-format on */
