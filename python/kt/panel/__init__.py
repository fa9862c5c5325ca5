"""The control panel in the browser: `ktstat serve`.

A small web application over the package `kt`: one page per display with the
board's state, live sensor charts and the changes a person makes by hand, a
JSON API under it (documented at /docs and /openapi.json), and a wall page
that reads the site's Prometheus.

Modules: `cli` (the command line, light to load), `access` (who may read and
change), `guards` (request size and headers), `readings` (the state of a
display and the sensor history), `changes` (validated changes, before and
after), `wall` (the wall from Prometheus) and `app` (the routes).
"""
