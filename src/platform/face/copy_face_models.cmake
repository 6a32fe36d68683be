# Copies the fetched face models into the build tree; a missing folder is reported, not fatal (the face engine
# then says which model is missing and face features stay unavailable).
if(NOT IS_DIRECTORY "${SOURCE}")
  message(WARNING "No face models in ${SOURCE}: run scripts/install-deps (face recognition stays unavailable)")
  return()
endif()
file(MAKE_DIRECTORY "${DESTINATION}")
foreach(model shape_predictor_5_face_landmarks.dat dlib_face_recognition_resnet_model_v1.dat LICENSE.face-recognition-models)
  if(EXISTS "${SOURCE}/${model}")
    file(COPY "${SOURCE}/${model}" DESTINATION "${DESTINATION}")
  else()
    message(WARNING "Face model ${model} is missing from ${SOURCE}: run scripts/install-deps")
  endif()
endforeach()
