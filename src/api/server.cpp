// The HTTP server: routes and their handlers.
