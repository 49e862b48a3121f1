# Read by cpack for each generator of the Linux package builds (CPACK_PROJECT_CONFIG_FILE in
# cmake/package.cmake): the install components each package format takes. The Debian packages
# carry Debian's copyright file and compressed changelog; the RPM is the plug-in alone (no
# tools), one package of its components, with the licence in /usr/share/licenses instead.
if(CPACK_GENERATOR STREQUAL "RPM")
    list(REMOVE_ITEM CPACK_COMPONENTS_ALL tools debian_docs)
    set(CPACK_RPM_COMPONENT_INSTALL ON)
    set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
else()
    list(REMOVE_ITEM CPACK_COMPONENTS_ALL rpm_licence)
endif()
