import q.inner
