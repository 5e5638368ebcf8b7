# `make install` and `make deb` from a copy of the sources with nothing built.
# Through the compiler cache this costs little more than its link steps.
if(TARGET tilewick)
  set(fresh_clone_jobs 3)
  add_test(NAME FreshClone.MakeInstallAndDeb
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/fresh_clone_install.sh ${PROJECT_SOURCE_DIR}
                   ${CMAKE_BINARY_DIR}/fresh-clone ${fresh_clone_jobs})
  set_tests_properties(FreshClone.MakeInstallAndDeb PROPERTIES
    LABELS packaging PROCESSORS ${fresh_clone_jobs} TIMEOUT 3600)
endif()
