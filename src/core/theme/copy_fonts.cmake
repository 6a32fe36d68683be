# Copies the fetched fonts into the build tree; a missing folder is reported, not fatal (the application
# then draws with its fallback fonts and says which ones are missing).
if(NOT IS_DIRECTORY "${SOURCE}")
  message(WARNING "No fonts in ${SOURCE}: run scripts/fetch-fonts (the app falls back to system fonts)")
  return()
endif()
file(MAKE_DIRECTORY "${DESTINATION}")
file(COPY "${SOURCE}/" DESTINATION "${DESTINATION}")
