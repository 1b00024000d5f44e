// installed by kelvo
// kelvo manages this file: "kelvo integration install __KELVO_HARNESS__" overwrites it and
// "kelvo integration uninstall __KELVO_HARNESS__" removes it. Put your own plugins beside it
// rather than editing it.
// KELVO_INTEGRATION_ID=__KELVO_HARNESS__
// KELVO_INTEGRATION_VERSION=__KELVO_VERSION__
//
// The server entry point only lets __KELVO_NAME__ find tui.js beside it: reporting belongs to
// the terminal client, since the shared server may run outside kelvo or carry another pane's
// environment. The agent's plugin interface is only sketched here.

export default {
  id: "kelvo-agent-state",
  server: async () => ({}),
  setup() {},
};
