-- POST /v1/ask with a question that the built-in table answers.
wrk.method = "POST"
wrk.body = '{"message":"ver uso de disco","mode":"safe"}'
wrk.headers["Content-Type"] = "application/json"
